#pragma once

#include "core/Parametres.h"

#include <QString>

class JournalErreurs;

// automat.ini at start-up: the settings, the settings template Model.ini,
// and the database account and connection string built from them.
class LecteurParametres
{
public:
    struct CompteBase
    {
        QString utilisateur;
        QString motDePasse;
    };

    // Every key read at start-up, in the order of the file's documentation;
    // missing keys (or file) give their defaults.
    static Parametres lire(const QString& cheminIni, const JournalErreurs* journal = nullptr);

    // Writes the template anew, key by key in the documented order, with the
    // defaults; `dossierStation` is the default import folder.
    static bool ecrireModele(const QString& cheminModele, const QString& dossierStation,
        const JournalErreurs* journal = nullptr);

    // P empty: the built-in account. P starting "CR" (any case): P and
    // Utilisateur are scrambled. Otherwise both as written.
    static CompteBase compteBase(const Parametres& parametres);
    static QString ChaineConnexion(const Parametres& parametres);
    // One attribute value of an ODBC connection string: as it is when that
    // is safe, otherwise in braces with '}' doubled, so that a ';' in a
    // password neither cuts it nor adds an attribute.
    static QString valeurOdbc(const QString& valeur);
};
