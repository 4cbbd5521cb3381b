#pragma once

#include "app/ActionsStation.h"
#include "app/AssemblageStation.h"
#include "app/FrmPrincipal.h"
#include "core/Afficheur.h"
#include "core/EnregistreurAffichage.h"
#include "core/FnVeradav.h"
#include "core/LecteurParametres.h"
#include "core/Station.h"
#include "cycle/ArretStation.h"
#include "cycle/Clavier.h"
#include "cycle/Ecran.h"
#include "demo/DonneesDemo.h"
#include "demo/LecteurDemo.h"
#include "demo/PanneauSimulateur.h"
#include "demo/PreparationDemo.h"
#include "support/HorlogeDecalee.h"

#include <QTemporaryDir>
#include <QTimer>

#include <array>
#include <functional>
#include <memory>

// The demo station as its program assembles it, on the system clock
// (which a test may move to another hour of today), with
// the simulated cabinet; badges come in through the demo reader, driven by
// its presenter or by the simulator panel.
struct StationDemo
{
    explicit StationDemo(TypeLecteur type = TypeLecteur::Serie)
        : dossier(racine.filePath(QStringLiteral("demo")))
        , lecteur(type)
    {
    }

    // The demo folder, made and prepared as `--demo` does.
    bool preparer(QString& raison, bool tactile = false)
    {
        return DonneesDemo::creerDossier(dossier, &raison)
            && PreparationDemo::preparer(dossier, qEnvironmentVariable("VOVIZUDE_BIN"), lecteur, raison, tactile);
    }

    // Settings of the demo folder's automat.ini, each {section, key, value};
    // false as soon as one cannot be written.
    bool regler(const QList<std::array<QString, 3>>& reglages) const
    {
        const QString ini = dossier + QStringLiteral("/automat.ini");
        for (const auto& [section, cle, valeur] : reglages) {
            if (!FnVeradav::EcrireIniString(ini, section, cle, valeur))
                return false;
        }
        return true;
    }

    // The station's parts, wired as the program wires them; not started.
    void assembler(bool avecPanneau = false)
    {
        afficheur.ajouterSortie(&ecran);
        station = std::make_unique<Station>(dossier, horloge, afficheur);
        station->parametres = LecteurParametres::lire(station->cheminIni(), &station->journal());
        bureau = std::make_unique<Ecran>(station->journal());
        arret = std::make_unique<ArretStation>(*station, *bureau, [this](int code) { fins.append(code); });
        clavier = std::make_unique<Clavier>(*station);
        actions = std::make_unique<ActionsStation>(*station, *arret);
        clavier->setActions(actions.get());
        fenetre = std::make_unique<FrmPrincipal>(*station, *clavier);
        fenetre->setPleinEcran(false);
        actions->setFenetre(fenetre.get());
        if (avecPanneau)
            panneau = std::make_unique<PanneauSimulateur>(station->dossier(), lecteur, PreparationDemo::badges(lecteur.type()));
        assemblage = std::make_unique<AssemblageStation>(*station, *fenetre, *arret, *actions, *bureau);
    }

    // Dialogs run inside the service tick, in nested event loops: a test
    // acts on them from a timer, as a person at the cabinet would.
    void quand(std::function<bool()> condition, std::function<void()> action)
    {
        auto* minuterie = new QTimer(fenetre.get());
        minuterie->setInterval(50);
        QObject::connect(minuterie, &QTimer::timeout, minuterie, [minuterie, condition, action] {
            if (!condition())
                return;
            minuterie->stop();
            minuterie->deleteLater();
            action();
        });
        minuterie->start();
    }

    // The display's messages so far, one "line 1|line 2" per line.
    QString vus() const
    {
        QStringList lignes;
        for (const auto& message : ecran.messages())
            lignes << message.first + QLatin1Char('|') + message.second;
        return lignes.join(QLatin1Char('\n'));
    }

    QTemporaryDir racine;
    QString dossier;
    LecteurDemo lecteur;
    HorlogeDecalee horloge;
    Afficheur afficheur;
    EnregistreurAffichage ecran;
    std::unique_ptr<Station> station;
    std::unique_ptr<Ecran> bureau;
    QList<int> fins;
    std::unique_ptr<ArretStation> arret;
    std::unique_ptr<Clavier> clavier;
    std::unique_ptr<ActionsStation> actions;
    std::unique_ptr<FrmPrincipal> fenetre;
    std::unique_ptr<PanneauSimulateur> panneau;
    std::unique_ptr<AssemblageStation> assemblage;
};
