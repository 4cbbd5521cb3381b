#pragma once

#include "support/DossierStation.h"
#include "support/MoteurEssai.h"
#include "core/Afficheur.h"
#include "core/EnregistreurAffichage.h"
#include "core/HorlogeVirtuelle.h"
#include "core/Station.h"
#include "data/Base.h"

#include <QDir>
#include <QSqlQuery>
#include <QStringList>

#include <memory>

// A station on a temporary folder with the virtual clock, a display
// recorder, an error log and a database opened on demand: the embedded one
// of its settings, or, in a test program that holds a MoteurEssai on a
// server, a new database of that server, opened again on later calls.
struct StationDeTest
{
    // `sousDossier`: the station lives in that sub-folder of the temporary folder.
    explicit StationDeTest(const QDateTime& depart = QDateTime(QDate(2026, 3, 2), QTime(10, 0, 0)),
        const QString& sousDossier = {})
        : horloge(depart)
        , station(creerDossier(dossier, sousDossier), horloge, afficheur)
    {
        afficheur.ajouterSortie(&ecran);
        JournalErreurs(station.dossier()).creer();
        station.parametres.Moteur = QStringLiteral("SQLITE");
        station.parametres.NbMachine = 2;
    }

    Base& ouvrirBase()
    {
        base = ouvrirSurMoteur();
        station.setBase(base.get());
        return *base;
    }

    // The database of the station's settings, whatever the test program's engine.
    Base& ouvrirSelonReglages()
    {
        base = Base::ouvrir(station);
        station.setBase(base.get());
        return *base;
    }

    // Open, on the engine the test program was asked to run on.
    bool pret() const { return MoteurEssai::surMoteurDemande(base.get()); }
    bool surSqlite() const { return base->dialecte().nom() == QLatin1String("SQLITE"); }

    // Lower-case names of the database's tables (or views), and of a table's columns.
    QStringList objets(TypeObjet type) const { return minuscules(noms(base->dialecte().listeObjets(type))); }
    QStringList colonnes(const QString& table) const { return minuscules(noms(base->dialecte().listeColonnes(table))); }

    static QString creerDossier(const DossierStation& dossier, const QString& sousDossier)
    {
        QDir().mkpath(dossier.chemin(sousDossier));
        return dossier.chemin(sousDossier);
    }

    // The error log of the station: "Contexte|Erreur" per entry, in order.
    QStringList lignesJournal() const
    {
        QStringList lignes;
        const QString nom = QStringLiteral("journal-station-de-test");
        {
            QSqlDatabase journal = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), nom);
            journal.setDatabaseName(station.journal().chemin());
            if (journal.open()) {
                QSqlQuery requete(QStringLiteral("SELECT Contexte, Erreur FROM Erreurs ORDER BY rowid"), journal);
                while (requete.next())
                    lignes << requete.value(0).toString() + QLatin1Char('|') + requete.value(1).toString();
            }
        }
        QSqlDatabase::removeDatabase(nom);
        return lignes;
    }

    QStringList contextesJournal() const
    {
        QStringList contextes;
        for (const QString& ligne : lignesJournal())
            contextes << ligne.section(QLatin1Char('|'), 0, 0);
        return contextes;
    }

    QVariant valeur(const QString& sql, const QVariantList& valeurs = {}) const
    {
        QSqlQuery requete = base->executer(sql, valeurs);
        return requete.next() ? requete.value(0) : QVariant();
    }

    QStringList noms(const QString& sql, const QVariantList& valeurs = {}) const
    {
        QStringList liste;
        QSqlQuery requete = base->executer(sql, valeurs);
        while (requete.next())
            liste << requete.value(0).toString();
        return liste;
    }
    QStringList noms(const RequeteSql& requete) const { return noms(requete.sql, requete.valeurs); }

    static QStringList minuscules(const QStringList& noms)
    {
        QStringList liste;
        for (const QString& nom : noms)
            liste << nom.toLower();
        return liste;
    }

    DossierStation dossier;
    HorlogeVirtuelle horloge;
    Afficheur afficheur;
    EnregistreurAffichage ecran;
    Station station;
    std::unique_ptr<Base> base;

private:
    std::unique_ptr<Base> ouvrirSurMoteur()
    {
        MoteurEssai* moteur = MoteurEssai::courant();
        if (!moteur || !moteur->surServeur())
            return Base::ouvrir(station);
        QString erreur;
        std::unique_ptr<Base> ouverte = m_nomSurServeur.isEmpty() ? moteur->nouvelleBase(erreur) : moteur->ouvrirBase(m_nomSurServeur, erreur);
        if (!erreur.isEmpty())
            qWarning().noquote() << erreur;
        m_nomSurServeur = ouverte->connexion().databaseName();
        return ouverte;
    }

    QString m_nomSurServeur;
};
