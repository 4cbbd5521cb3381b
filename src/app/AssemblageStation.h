#pragma once

#include "cycle/Demarrage.h"

#include <memory>

class ActionsStation;
class AfficheurLCD;
class AlerteStock;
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
class FormatBadge;
class FrmPrincipal;
class Identification;
class ImagesProduit;
class LecteurSerieBadge;
class MenuClavierMaintenance;
class NavigateurProduits;
class Notifications;
class PortParalleleInpout;
class PriseEnMain;
class Sauvegarde;
class SortieLCD;
class SourceTrames;
class Station;
class TachesStation;
class VerificationReseau;

// A running station, wired: the device libraries of the station folder,
// the database, the service loop, the vending cycle and the start-up that
// brings them up in order.
class AssemblageStation
{
public:
    AssemblageStation(Station& station, FrmPrincipal& fenetre, ArretStation& arret, ActionsStation& actions, Ecran& ecran);
    ~AssemblageStation();

    // The whole start-up; the vending cycle is in place once it returns.
    Demarrage::Issue demarrer();

    BoucleService& boucle() const { return *m_boucle; }
    Notifications& notifications() const { return *m_notifications; }

private:
    void initialiserLCD();
    bool ouvrirCarteExtension();
    SourceTrames* lecteurBadge(TypeLecteur type);
    void choisirEcranTactile();

    Station& m_station;
    FrmPrincipal& m_fenetre;
    ArretStation& m_arret;
    ActionsStation& m_actions;
    Ecran& m_ecran;

    std::unique_ptr<AutomateGrafcet> m_automate;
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
};
