#pragma once

// A whole station for service-loop scenarios: a temporary station folder
// with its automat.ini, the settings read as at start-up, a fresh
// database seeded by the scenario, the virtual clock, the keypad, a display
// recorder, the simulated automaton loaded through the real loader, and the
// service loop with scripted badge frames. A test program that holds a
// MoteurEssai runs its stations on the engine that asks for. Header only:
// it reaches the cycle subsystem, which the support library does not link.

#include "support/BibliothequeSimulee.h"
#include "support/DossierStation.h"
#include "support/MoteurEssai.h"
#include "core/Afficheur.h"
#include "core/EnregistreurAffichage.h"
#include "core/HorlogeVirtuelle.h"
#include "core/LecteurParametres.h"
#include "core/Minuterie.h"
#include "core/Station.h"
#include "cycle/ArretStation.h"
#include "cycle/BoucleService.h"
#include "cycle/Clavier.h"
#include "cycle/CycleVente.h"
#include "cycle/Ecran.h"
#include "cycle/EnrolementBadge.h"
#include "cycle/FormatBadge.h"
#include "cycle/Identification.h"
#include "cycle/MenuMaintenance.h"
#include "peripherals/SourceTrames.h"
#include "data/Base.h"
#include "hardware/AutomateGrafcet.h"
#include "integration/IndicateurReseau.h"
#include "integration/VerificationReseau.h"

#include <QFile>
#include <QQueue>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QStringList>

#include <memory>

// Frames a test presents to the loop, one per read; once they are read,
// `presente` (a key left in a key reader, say) answers every read.
class SourceScriptee : public SourceTrames
{
public:
    QString lireTrame() override
    {
        ++lectures;
        return trames.isEmpty() ? presente : trames.dequeue();
    }
    void finDeTic() override { ++finsDeTic; }

    QQueue<QString> trames;
    QString presente;
    int lectures = 0;
    int finsDeTic = 0;
};

// Notes what a vending cycle was asked to do, and the user it was asked for.
class CycleVenteEspion : public CycleVente
{
public:
    explicit CycleVenteEspion(const Station& station)
        : m_station(station)
    {
    }

    void SelectionProduit(bool distributionService) override
    {
        appels.append(distributionService ? QStringLiteral("service") : QStringLiteral("selection"));
        utilisateurs.append(m_station.UtilisateurCourant.Nom);
    }
    void SuiteDistribution() override { appels.append(QStringLiteral("suite")); }

    QStringList appels;
    QStringList utilisateurs;

private:
    const Station& m_station;
};

class MenuMaintenanceEspion : public MenuMaintenance
{
public:
    void OuvrirMenuMaintenance() override { ++ouvertures; }
    int ouvertures = 0;
};

class IndicateurEspion : public IndicateurReseau
{
public:
    void afficherEtatReseau(bool connecte) override { etats.append(connecte); }
    QList<bool> etats;
};

class ScenarioStation
{
public:
    // Ready, on the engine the test program was asked to run on.
    bool pret() const { return dossier.estValide() && MoteurEssai::surMoteurDemande(base.get()); }

    // A keypad cabinet, one machine, serial reader, HE badge format.
    static QString iniParDefaut()
    {
        return QStringLiteral("[Base de donnée]\nNom=EPI\nMoteur=SQLITE\n"
                              "[Machine]\nNbMachine=1\nNumero Machine=1\nLangue=FR\nSTOP=NON\n"
                              "[Type]\nMachine1=1\nMachine2=1\nMachine3=1\nMachine4=1\nMachine5=1\n"
                              "Machine6=1\nMachine7=1\nMachine8=1\nMachine9=1\nMachine10=1\n"
                              "[Badge]\nTypeLecteurBadge=1\nFormatBadge=HE-XXXXXXXX\n");
    }

    // The default settings with `lignes` added at the top of `section`.
    static QString iniAvec(const QString& section, const QString& lignes)
    {
        QString ini = iniParDefaut();
        const QString entete = QLatin1Char('[') + section + QStringLiteral("]\n");
        const qsizetype position = ini.indexOf(entete);
        if (position < 0)
            return ini + entete + lignes;
        return ini.insert(position + entete.size(), lignes);
    }

    explicit ScenarioStation(const QString& automatIni = iniParDefaut(),
        const QDateTime& depart = QDateTime(QDate(2026, 3, 2), QTime(10, 0, 0)))
        : dossier(automatIni)
        , horloge(depart)
        , station(dossier.dossier(), horloge, afficheur)
        , ecranBureau(station.journal())
        , reseau(station, &indicateur)
        , identification(station, format, &reseau)
        , enrolement(station)
        , arret(station, ecranBureau, [this](int code) { codesSortie.append(code); })
        , clavier(station)
        , cycleVente(station)
    {
        afficheur.ajouterSortie(&ecran);
        base = mettreEnService(dossier, station, format);
    }

    // A station of `dossier` brought up as the start-up leaves it: error log,
    // settings, catalogue, open database, badge format, in service. The
    // database is the caller's to keep.
    static std::unique_ptr<Base> mettreEnService(const DossierStation& dossier, Station& station, FormatBadge& format)
    {
        dossier.creerJournal();
        station.parametres = LecteurParametres::lire(station.cheminIni(), &station.journal());
        station.catalogue.ChargerMessages(station.parametres.Langue);
        std::unique_ptr<Base> base = MoteurEssai::basePourStation(station);
        station.setBase(base.get());
        format.InitFormatBadge(station);
        station.MachineEnPanne = false;
        return base;
    }

    // The simulated automaton of the build, loaded from the station folder.
    AutomateGrafcet& chargerAutomate()
    {
        if (!installerBibliothequeSimulee(dossier, QLatin1String(AutomateGrafcet::NomFichier)))
            qWarning("Simulated automaton missing from VOVIZUDE_BIN");
        automate = std::make_unique<AutomateGrafcet>(station);
        return *automate;
    }

    // The service loop on the scripted reader (or `source`), started.
    BoucleService& demarrerBoucle(SourceTrames* source = nullptr)
    {
        BoucleService::Services services;
        services.format = &format;
        services.identification = &identification;
        services.enrolement = &enrolement;
        services.reseau = &reseau;
        services.ecran = &ecranBureau;
        services.arret = &arret;
        services.automate = automate.get();
        services.source = source ? source : &lecteur;
        services.cycleVente = &cycleVente;
        services.menuMaintenance = &menu;
        boucle = std::make_unique<BoucleService>(station, services);
        arret.setAutomate(automate.get());
        boucle->TimerLectureCarte()->start();
        return *boucle;
    }

    bool executer(const QString& sql, const QVariantList& valeurs = {}) const
    {
        return base->executer(sql, valeurs).isActive();
    }

    QVariant valeur(const QString& sql, const QVariantList& valeurs = {}) const
    {
        QSqlQuery requete = base->executer(sql, valeurs);
        return requete.next() ? requete.value(0) : QVariant();
    }

    // An employee; MachineAutorise and Langue may be null (invalid QVariant).
    bool ajouterUtilisateur(const QString& nom, const QString& prenom, const QString& badge, const QString& matricule,
        const QVariant& machineAutorise = QStringLiteral("1"), const QVariant& langue = {}) const
    {
        return executer(QStringLiteral("INSERT INTO Utilisateurs (Nom, Prenom, NoBadge, MatriculeSalarie, Quota, "
                                       "MachineAutorise, Langue) VALUES (?, ?, ?, ?, ?, ?, ?)"),
            { nom, prenom, badge, matricule, station.parametres.TOUS, machineAutorise, langue });
    }

    bool ajouterBadgeMaintenance(const QString& badge) const
    {
        return executer(QStringLiteral("INSERT INTO BadgeMaintenance (NoBadge) VALUES (?)"), { badge });
    }

    void taper(const QString& touches)
    {
        for (const QChar touche : touches)
            clavier.boutonClique(QString(touche));
    }

    QStringList contextesJournal() const
    {
        QStringList contextes;
        for (const QStringList& ligne : dossier.erreursJournal())
            contextes << ligne.value(1);
        return contextes;
    }

    QStringList lignesJournal() const
    {
        QStringList lignes;
        for (const QStringList& ligne : dossier.erreursJournal())
            lignes << ligne.value(1) + QStringLiteral(": ") + ligne.value(2);
        return lignes;
    }

    // The calls the simulated automaton received, in order, without arguments.
    QStringList appelsAutomate() const
    {
        // Each line: the date and time, then "Point(arguments) = result".
        static const QRegularExpression appel(QStringLiteral("([A-Za-z_]\\w*\\(.*\\) = -?\\d+)\\s*$"));
        QStringList appels;
        for (const QString& ligne : QString::fromLatin1(dossier.lire(QStringLiteral("simulateur.log"))).split(QLatin1Char('\n'))) {
            const QRegularExpressionMatch trouve = appel.match(ligne);
            if (trouve.hasMatch())
                appels.append(trouve.captured(1));
        }
        return appels;
    }

    DossierStation dossier;
    HorlogeVirtuelle horloge;
    Afficheur afficheur;
    EnregistreurAffichage ecran;
    Station station;
    std::unique_ptr<Base> base;
    FormatBadge format;
    Ecran ecranBureau;
    IndicateurEspion indicateur;
    VerificationReseau reseau;
    Identification identification;
    EnrolementBadge enrolement;
    QList<int> codesSortie;
    ArretStation arret;
    Clavier clavier;
    SourceScriptee lecteur;
    CycleVenteEspion cycleVente;
    MenuMaintenanceEspion menu;
    std::unique_ptr<AutomateGrafcet> automate;
    std::unique_ptr<BoucleService> boucle;
};
