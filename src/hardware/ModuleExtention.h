#pragma once

#include <QDateTime>

#include <functional>

class Base;
class QSqlError;
class Station;

// The extension station of a cabinet group: a second PC drives one machine
// of the group. The two stations share the database; the master posts a
// dispense request in the one-row mailbox table ModuleExtention, and the
// extension station, polling it about once a second, takes the request
// meant for its machine number and drives its own automaton.
class ModuleExtention
{
public:
    // The extension's own dispense of (machine, slot, type); its result is
    // not examined, the master has already counted the dispense as done.
    using Pilotage = std::function<int(int machine, int emplacement, int type)>;
    // Run inside the transaction that posts a request, before its commit:
    // what must be written with it (false rolls the request back).
    using AvecDepot = std::function<bool(Base& base)>;

    static constexpr double AttenteMaitreSecondes = 7;
    // How long the master waits for the extension to take the previous request.
    static constexpr int AttenteBoiteSecondes = 20;
    // After a lost link the extension opens its connection again at most this often.
    static constexpr int DelaiReouvertureSecondes = 30;

    explicit ModuleExtention(Station& station);

    void setPilotage(Pilotage pilotage) { m_pilotage = std::move(pilotage); }

    // Master: posts the last dispense of the cycle (machine index, slot,
    // type) and leaves the extension time to dispense. A request is posted
    // only into a free mailbox (the extension has taken the previous one),
    // waited for at most AttenteBoiteSecondes, and not once the station is
    // stopping. The commit of the request is the point of no return: the
    // extension will deliver it. False when nothing was posted: the
    // dispense failed.
    bool PiloterAutomateEsclave(const AvecDepot& avecDepot = {});

    // Extension: the pending request for this station's machine number, if
    // any, is consumed and dispensed. The extension looks up no badge, so
    // nothing else notices a lost link: its poll logs the first failure,
    // closes a connection the link took away and opens it again.
    void DistribuerProduitEsclave();

private:
    enum class Depot
    {
        Fait,
        Occupee,
        Echec,
    };

    Depot deposer(int machine, int emplacement, int type, const AvecDepot& avecDepot);
    bool connexionPrete(Base& base);
    void echecInterrogation(Base& base, const QString& contexte, const QSqlError& erreur);

    Station& m_station;
    Pilotage m_pilotage;
    bool m_interrogationEnEchec = false;
    QDateTime m_prochaineReouverture;
};
