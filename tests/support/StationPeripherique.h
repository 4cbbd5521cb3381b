#pragma once

// A station for reader tests: a temporary folder whose badge reader port
// (COM1) is `peripherique` (settings given in `autresReglages` come first
// and win), its settings and catalogue read, an error log,
// the display recorded. Header only: it needs nothing beyond the core.

#include "support/DossierStation.h"
#include "core/Afficheur.h"
#include "core/EnregistreurAffichage.h"
#include "core/LecteurParametres.h"
#include "core/Station.h"

template<typename HorlogeTest>
class StationPeripherique
{
public:
    template<typename... Arguments>
    explicit StationPeripherique(const QString& peripherique, const QString& autresReglages = {}, Arguments&&... horloge)
        : dossier(autresReglages + QStringLiteral("[Machine]\nLangue=FR\n[PortCom]\nPortLecteurBadge=1\nCOM1=") + peripherique
            + QLatin1Char('\n'))
        , horloge(std::forward<Arguments>(horloge)...)
        , station(dossier.dossier(), this->horloge, afficheur)
    {
        dossier.creerJournal();
        afficheur.ajouterSortie(&ecran);
        station.parametres = LecteurParametres::lire(station.cheminIni(), &station.journal());
        station.catalogue.ChargerMessages(station.parametres.Langue);
    }

    QStringList lignesJournal() const
    {
        QStringList lignes;
        for (const QStringList& ligne : dossier.erreursJournal())
            lignes << ligne.value(1) + QStringLiteral(": ") + ligne.value(2);
        return lignes;
    }

    DossierStation dossier;
    HorlogeTest horloge;
    Afficheur afficheur;
    EnregistreurAffichage ecran;
    Station station;
};
