#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

// One activity at a time: a vending cycle, a dialog, a menu or the start-up
// runs as an activity, and what the service keys or a stop request ask for
// never runs inside one. It is kept until the station is idle again, then
// run from the event loop, never from inside a wait or a display call.
class Activites : public QObject
{
    Q_OBJECT

public:
    // Marks a running activity for the length of a scope; activities nest.
    class Garde
    {
    public:
        explicit Garde(Activites& activites);
        ~Garde();
        Garde(const Garde&) = delete;
        Garde& operator=(const Garde&) = delete;

    private:
        Activites& m_activites;
    };

    bool enCours() const { return m_profondeur > 0; }

    // Runs `action` at once when idle, else once the running activity has
    // unwound. A request already waiting under the same name is not added
    // twice (a key pressed three times asks once).
    void quandInactive(const QString& nom, std::function<void()> action);
    bool enAttente(const QString& nom) const;

private:
    struct Demande
    {
        QString nom;
        std::function<void()> action;
    };

    void sortir();
    void executerDemandes();

    int m_profondeur = 0;
    bool m_planifie = false;
    QList<Demande> m_demandes;
};
