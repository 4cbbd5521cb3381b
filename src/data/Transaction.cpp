/*
 * Starts a transaction on construction, commits it once through valider, and otherwise rolls it
 * back in the destructor.
 */
#include "data/Transaction.h"

#include "data/Base.h"

Transaction::Transaction(Base& base)
    : m_base(base)
    , m_active(base.commencerTransaction())
{
}

Transaction::~Transaction()
{
    if (m_active)
        m_base.annulerTransaction();
}

bool Transaction::valider()
{
    if (!m_active)
        return false;
    m_active = false;
    return m_base.validerTransaction();
}
