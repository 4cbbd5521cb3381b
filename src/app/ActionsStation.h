#pragma once

#include "cycle/ActionsService.h"

#include <QObject>

class CycleVente;
class QWidget;
class Station;

// The effects of the service keys on a running station.
class ActionsStation : public QObject, public ActionsService
{
    Q_OBJECT

public:
    explicit ActionsStation(Station& station, QObject* parent = nullptr);

    void setCycleVente(CycleVente* cycleVente) { m_cycleVente = cycleVente; }
    // The on-screen keypad, disabled after a service dispense.
    void setPanneauClavier(QWidget* panneau) { m_panneau = panneau; }

    // Article selection and dispensing with the profile that opens every
    // article.
    void distributionService() override;
    // Marks the station as stopped in RUNAUTO.INI, then asks the
    // application to end.
    void quitter(bool afficherHorsService) override;

signals:
    void finDemandee();

private:
    Station& m_station;
    CycleVente* m_cycleVente = nullptr;
    QWidget* m_panneau = nullptr;
};
