#pragma once

#include "support/DossierStation.h"
#include "core/Afficheur.h"
#include "core/EnregistreurAffichage.h"
#include "core/HorlogeVirtuelle.h"
#include "core/Station.h"
#include "data/Base.h"

#include <QSqlQuery>
#include <QStringList>

#include <memory>

// A station on a temporary folder with the virtual clock, a display
// recorder, an error log and an embedded database opened on demand.
struct StationDeTest
{
    explicit StationDeTest(const QDateTime& depart = QDateTime(QDate(2026, 3, 2), QTime(10, 0, 0)))
        : horloge(depart)
        , station(dossier.dossier(), horloge, afficheur)
    {
        afficheur.ajouterSortie(&ecran);
        dossier.creerJournal();
        station.parametres.Moteur = QStringLiteral("SQLITE");
        station.parametres.NbMachine = 2;
    }

    Base& ouvrirBase()
    {
        base = Base::ouvrir(station);
        station.setBase(base.get());
        return *base;
    }

    QStringList contextesJournal() const
    {
        QStringList contextes;
        for (const QStringList& ligne : dossier.erreursJournal())
            contextes << ligne.value(1);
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

    DossierStation dossier;
    HorlogeVirtuelle horloge;
    Afficheur afficheur;
    EnregistreurAffichage ecran;
    Station station;
    std::unique_ptr<Base> base;
};
