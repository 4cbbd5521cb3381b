/*
 * One query matches the first line only; the other needs both lines equal. Both search the whole
 * recorded history.
 */
#include "core/EnregistreurAffichage.h"

#include <algorithm>

bool EnregistreurAffichage::aAffiche(const QString& ligne1) const
{
    return std::any_of(m_messages.begin(), m_messages.end(), [&](const Message& m) { return m.first == ligne1; });
}

bool EnregistreurAffichage::aAffiche(const QString& ligne1, const QString& ligne2) const
{
    return m_messages.contains(Message { ligne1, ligne2 });
}
