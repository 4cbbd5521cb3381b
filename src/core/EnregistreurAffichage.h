#pragma once

#include "core/SortieAffichage.h"

#include <QList>
#include <QPair>
#include <QString>

// Keeps every message shown, in order: lets a scenario read back what the
// user saw.
class EnregistreurAffichage : public SortieAffichage
{
public:
    using Message = QPair<QString, QString>;

    void afficher(const QString& ligne1, const QString& ligne2) override { m_messages.append({ ligne1, ligne2 }); }

    const QList<Message>& messages() const { return m_messages; }
    bool aAffiche(const QString& ligne1) const;
    bool aAffiche(const QString& ligne1, const QString& ligne2) const;
    void vider() { m_messages.clear(); }

private:
    QList<Message> m_messages;
};
