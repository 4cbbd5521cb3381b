#pragma once

#include "core/Activites.h"
#include "core/Catalogue.h"
#include "core/EtatCycle.h"
#include "core/JournalErreurs.h"
#include "core/Parametres.h"
#include "core/Utilisateur.h"

#include <QString>

class Afficheur;
class Base;
class Horloge;

// The one context of a running station: what the whole process shares.
// Each subsystem receives it (or the pieces it needs) by reference.
class Station
{
public:
    Station(const QString& dossier, Horloge& horloge, Afficheur& afficheur);

    // The station folder, with a trailing separator.
    const QString& dossier() const { return m_dossier; }
    QString chemin(const QString& nomFichier) const { return m_dossier + nomFichier; }
    QString cheminIni() const { return chemin(QStringLiteral("automat.ini")); }
    QString dossierImages() const { return chemin(QStringLiteral("image")); }

    Horloge& horloge() const { return m_horloge; }
    Afficheur& afficheur() const { return m_afficheur; }
    const JournalErreurs& journal() const { return m_journal; }

    // The database of the station; set once the connection is open.
    Base* base() const { return m_base; }
    void setBase(Base* base) { m_base = base; }

    void AffichezMessage(bool drapeau, const QString& ligne1, const QString& ligne2) const;
    // The idle screen: the idle prompt, then six blanks and the time.
    void afficherAttente() const;

    Parametres parametres;
    QString ChaineConnexion;
    bool MachineEnPanne = true;
    bool ExtensionPrete = false;
    Utilisateur UtilisateurCourant;
    int ProfilIllimite = 0;
    // Schema operations run since start-up, shown as upgrade progress; never reset.
    int CompteurEtapesMaj = 0;
    Catalogue catalogue;
    EtatCycle cycle;
    Activites activites;

private:
    QString m_dossier;
    Horloge& m_horloge;
    Afficheur& m_afficheur;
    JournalErreurs m_journal;
    Base* m_base = nullptr;
};
