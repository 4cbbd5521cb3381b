#pragma once

// What a vending cycle does once the user is identified: the service loop
// and the service key call it; the distribution subsystem implements it.
class CycleVente
{
public:
    virtual ~CycleVente() = default;

    // Article selection and dispensing for Station::UtilisateurCourant.
    // A service dispense (key "T") skips the size and quota checks and
    // neither empties the slot nor records a sale.
    virtual void SelectionProduit(bool distributionService) = 0;

    // The same badge again while a last dispensed slot is set: reopen the
    // hatch, or choose another article.
    virtual void SuiteDistribution() = 0;

    // Idle time: sales owed for deliveries the database could not take.
    virtual void rejouerVentes() {}
};
