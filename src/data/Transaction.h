#pragma once

class Base;

// A transaction on a Base that rolls back unless validated: an early return
// or a failed statement leaves nothing half-written.
class Transaction
{
public:
    explicit Transaction(Base& base);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // False when the transaction could not start.
    bool active() const { return m_active; }
    bool valider();

private:
    Base& m_base;
    bool m_active = false;
};
