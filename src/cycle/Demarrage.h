#pragma once

#include "core/TypeLecteur.h"

#include <QString>

#include <functional>
#include <memory>

class Automate;
class Base;
class BoucleService;
class Ecran;
class FenetreStation;
class FormatBadge;
class PriseEnMain;
class SourceTrames;
class Station;
class VerificationReseau;

// Start-up of the station, step by step: settings template, settings,
// configuration checks, run state, catalogue, the main form's load and first
// activation (database, schema, reader port, badge format, service timer),
// then the automaton and its motors, which put the station in service or
// leave it out of order.
class Demarrage
{
public:
    static constexpr int SecondesAvantSecondeTentative = 60;
    static constexpr int SecondesTempoDemarrage = 30;

    struct Elements
    {
        FenetreStation* fenetre = nullptr;
        Ecran* ecran = nullptr;
        BoucleService* boucle = nullptr;
        FormatBadge* format = nullptr;
        VerificationReseau* reseau = nullptr;
        PriseEnMain* priseEnMain = nullptr;
        Automate* automate = nullptr;
        // The badge reader of a reader kind (TypeLecteurBadge); null when
        // the station has no driver for that kind.
        std::function<SourceTrames*(TypeLecteur type)> lecteurBadge;
        // Keypad cabinets: prepares the LCD display.
        std::function<void()> initialiserLCD;
        // The USB I/O board of the 8-locker extension column; true when open.
        std::function<bool()> ouvrirCarteExtension;
    };

    enum class Issue
    {
        EnService,
        EnPanne,
        ErreurConfiguration,
    };

    Demarrage(Station& station, const Elements& elements);
    ~Demarrage();

    // The whole start-up; the settings file is read from the station folder.
    Issue Main();

    // Steps, in their order.
    bool lireConfiguration();
    void chargerFormulaire();
    void activerFormulaire();
    Issue initialiserAutomate();

    // After Main, once the sale recording exists: a delivery journal that
    // cannot be opened (`ouvrir` fills the reason) leaves the station out of
    // order, since nothing may be delivered without it; reprendreBase tries
    // it again. The issue of the start-up.
    using OuvertureJournal = std::function<bool(QString& erreur)>;
    Issue verifierJournal(Issue issue, OuvertureJournal ouvrir);

    // A start-up that found no database or no delivery journal tries them
    // again (the service loop calls this while the station is out of
    // order): once they open, the rest of the activation runs and the
    // station goes into service by itself when its automaton is ready. True
    // when the database is open.
    bool reprendreBase();

    // The database opened by the first activation (owned here).
    Base* base() const { return m_base.get(); }
    QString texteVersion() const;
    // The badge reader chosen by the form's load; null for typed staff numbers.
    SourceTrames* source() const { return m_source; }

private:
    bool ouvrirBase();
    void terminerActivation();
    bool reprendreJournal();
    void enService();
    static QString erreurGrafcet(int code);
    void enPanne(const QString& ligne1, const QString& contexte, const QString& texte);
    void erreurConfiguration(const QString& texteJournal);
    void fermerTrappes(Automate& automate);

    Station& m_station;
    Elements m_elements;
    std::unique_ptr<Base> m_base;
    SourceTrames* m_source = nullptr;
    bool m_lecteurEnPanne = false;
    bool m_baseEnPanne = false;
    bool m_journalEnPanne = false;
    OuvertureJournal m_ouvrirJournal;
    bool m_automatePret = false;
};
