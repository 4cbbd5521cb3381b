#pragma once

#include "core/SortieAffichage.h"

#include <QString>

#include <optional>
#include <utility>

class AfficheurLCD;

// Copies every message to the LCD: re-initialise and clear the display,
// then the text of both lines. Only keypad cabinets have the display; a
// touch-screen station never adds this sink.
//
// The controller's waits keep the event loop running, so a message may be
// asked for while another is still going out: it is sent right after, and
// when several pile up only the latest is, since it is what must remain.
class SortieLCD : public SortieAffichage
{
public:
    explicit SortieLCD(AfficheurLCD& afficheur);

    void afficher(const QString& ligne1, const QString& ligne2) override;

private:
    void envoyer(const QString& ligne1, const QString& ligne2);

    AfficheurLCD& m_afficheur;
    bool m_enCours = false;
    std::optional<std::pair<QString, QString>> m_enAttente;
};
