#pragma once

#include "core/SortieAffichage.h"
#include "peripherals/AfficheurLCD.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>
#include <utility>

class Minuterie;

// Copies every message to the LCD: re-initialise and clear the display,
// then the text of both lines. Only keypad cabinets have the display; a
// touch-screen station never adds this sink.
//
// A message goes out as steps: the bytes of one step are written at once,
// and the controller's pause after it is kept by a timer of the station's
// clock, so showing a message returns at once and never runs the event
// loop. A message asked for while another is going out is sent right after
// it, never interleaved; when several pile up only the latest is, since it
// is what must remain.
class SortieLCD : public QObject, public SortieAffichage
{
    Q_OBJECT

public:
    explicit SortieLCD(AfficheurLCD& afficheur, QObject* parent = nullptr);
    ~SortieLCD() override;

    void afficher(const QString& ligne1, const QString& ligne2) override;
    // Brings the display to its start state (reset, mode, clear).
    void initialiser();
    bool envoiEnCours() const { return m_indice < m_pas.size(); }
    // Sends what is still due at once, keeping the pauses by sleeping: for
    // the last message of a station that ends, when no event loop is left.
    void terminerEnvoi();

private:
    static QList<AfficheurLCD::Pas> etapesMessage(const QString& ligne1, const QString& ligne2);
    void commencer(QList<AfficheurLCD::Pas> pas);
    void avancer();
    bool prendreSuivant();

    AfficheurLCD& m_afficheur;
    Minuterie* m_pause;
    QList<AfficheurLCD::Pas> m_pas;
    qsizetype m_indice = 0;
    std::optional<std::pair<QString, QString>> m_enAttente;
};
