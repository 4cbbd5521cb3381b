#pragma once

#include "core/TypeLecteur.h"
#include "peripherals/FabriqueLecteurBadge.h"

#include <QMap>
#include <QString>
#include <QTemporaryDir>

#include <memory>

class CarteVirtuellePcsc;
class CleEuroKeySimulee;
class LecteurCartesSimule;
class PcscdPrive;
class PresentateurBadges;

// The demo's badge reader of one reader kind, on the simulator panel's
// side: a pseudo-terminal for the serial readers (badge frames, the key
// reader, the card reader); the tag readers are the simulator libraries of
// the station folder, driven through lecteurs.ini; the PC/SC reader is a
// pcscd of the demo's own with a virtual card; the keyboard-emulation
// reader is a FIFO that receives the key presses of the badges.
class LecteurDemo
{
public:
    explicit LecteurDemo(TypeLecteur type);
    ~LecteurDemo();

    // The reader kind that --lecteur names; null when the text is no kind
    // of the reader table.
    static const FabriqueLecteurBadge::Genre* genreDemande(const QString& option);

    TypeLecteur type() const { return m_type; }
    // The device the station opens as COM1; empty for the other readers.
    QString peripherique() const;
    // The [Badge] settings the reader needs in automat.ini.
    QMap<QString, QString> reglagesBadge() const;
    bool estOuvert() const;
    QString erreur() const;

    // The simulated reader of the kind, null for the other kinds.
    PresentateurBadges* presentateur() const { return m_presentateur.get(); }
    CleEuroKeySimulee* cle() const { return m_cle.get(); }
    LecteurCartesSimule* cartes() const { return m_cartes.get(); }
    CarteVirtuellePcsc* cartePcsc() const { return m_cartePcsc.get(); }
    // Types a badge on the keyboard-emulation reader, then Enter.
    bool taper(const QString& badge);

private:
    TypeLecteur m_type;
    std::unique_ptr<PresentateurBadges> m_presentateur;
    std::unique_ptr<CleEuroKeySimulee> m_cle;
    std::unique_ptr<LecteurCartesSimule> m_cartes;
    std::unique_ptr<PcscdPrive> m_pcscd;
    std::unique_ptr<CarteVirtuellePcsc> m_cartePcsc;
    QTemporaryDir m_dossierFifo;
    QString m_fifo;
    int m_ecrivainFifo = -1;
    QString m_erreur;
};
