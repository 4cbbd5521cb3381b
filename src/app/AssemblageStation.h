#pragma once

#include "cycle/Demarrage.h"

#include <functional>
#include <memory>

class ActionsStation;
class AfficheurLCD;
class AlerteStock;
class Automate;
class ArretStation;
class AutomateGrafcet;
class BoucleService;
class CarteUSB4761Adsapi;
class CommandesStation;
class DepotImages;
class Distribution;
class Ecran;
class EcranMaintenance;
class ExportIDocSap;
class EnrolementBadge;
class FaceStation;
class FormatBadge;
class Identification;
class ImagesProduit;
class LecteurSerieBadge;
class MenuClavierMaintenance;
class NavigateurProduits;
class Notifications;
class PortParalleleInpout;
class PriseEnMain;
class QObject;
class Sauvegarde;
class SortieLCD;
class SourceTrames;
class Station;
class TachesStation;
class VerificationReseau;

// What a headless run puts in place of the station folder's devices: its
// badge source, whatever the reader kind, and what the station drives given
// the folder's automaton (a view that notes or holds its calls). Empty
// members keep the station's own.
struct SubstitutsStation
{
    SourceTrames* lecteurBadge = nullptr;
    std::function<Automate*(Automate&)> automate;
};

// A running station, wired: the device libraries of the station folder,
// the database, the service loop, the vending cycle and the start-up that
// brings them up in order, behind its window or without one.
class AssemblageStation
{
public:
    AssemblageStation(Station& station, FaceStation& face, ArretStation& arret, ActionsStation& actions, Ecran& ecran,
        const SubstitutsStation& substituts = {});
    // A station without a window (SansFace): no touch-screen windows either.
    AssemblageStation(Station& station, ArretStation& arret, ActionsStation& actions, Ecran& ecran, const SubstitutsStation& substituts = {});
    ~AssemblageStation();

    // The whole start-up; the vending cycle is in place once it returns.
    Demarrage::Issue demarrer();

    BoucleService& boucle() const { return *m_boucle; }
    Notifications& notifications() const { return *m_notifications; }
    // The vending cycle; none before demarrer().
    Distribution* distribution() const { return m_distribution.get(); }

private:
    void initialiserLCD();
    bool ouvrirCarteExtension();
    SourceTrames* lecteurBadge(TypeLecteur type);
    void choisirEcranTactile();
    void brancherFace();

    Station& m_station;
    FaceStation& m_fenetre;
    ArretStation& m_arret;
    ActionsStation& m_actions;
    Ecran& m_ecran;

    std::unique_ptr<AutomateGrafcet> m_automate;
    // What the station drives: the folder's automaton or its substitute.
    Automate* m_pilote;
    SourceTrames* m_lecteurSubstitut;
    std::unique_ptr<PortParalleleInpout> m_port;
    std::unique_ptr<AfficheurLCD> m_lcd;
    std::unique_ptr<SortieLCD> m_sortieLCD;
    std::unique_ptr<CarteUSB4761Adsapi> m_carte;
    std::unique_ptr<FormatBadge> m_format;
    std::unique_ptr<VerificationReseau> m_reseau;
    std::unique_ptr<PriseEnMain> m_priseEnMain;
    std::unique_ptr<Identification> m_identification;
    std::unique_ptr<EnrolementBadge> m_enrolement;
    std::unique_ptr<LecteurSerieBadge> m_lecteur;
    std::unique_ptr<Notifications> m_notifications;
    std::unique_ptr<AlerteStock> m_alerteStock;
    // The reader of the other kinds, made by the form's load.
    std::unique_ptr<SourceTrames> m_lecteurDedie;
    std::unique_ptr<TachesStation> m_taches;
    std::unique_ptr<Sauvegarde> m_sauvegarde;
    std::unique_ptr<BoucleService> m_boucle;
    std::unique_ptr<CommandesStation> m_commandes;
    // The maintenance window of a touch-screen station; none on a keypad one.
    std::unique_ptr<EcranMaintenance> m_ecranMaintenance;
    std::unique_ptr<MenuClavierMaintenance> m_menuMaintenance;
    std::unique_ptr<DepotImages> m_depotImages;
    std::unique_ptr<NavigateurProduits> m_navigateur;
    std::unique_ptr<ImagesProduit> m_images;
    std::unique_ptr<ExportIDocSap> m_exportIDoc;
    std::unique_ptr<Distribution> m_distribution;
    std::unique_ptr<Demarrage> m_demarrage;
    // Context of the window's connections: they end with the assembly.
    std::unique_ptr<QObject> m_contexte;
};
