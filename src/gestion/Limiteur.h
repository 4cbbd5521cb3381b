#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

class Horloge;

// Throttles log-in attempts: after too many failures in a window, for one
// account or from one address, further attempts are refused (without even
// checking the password) until the oldest failure leaves the window.
class Limiteur
{
public:
    static constexpr int EchecsParCompte = 5;
    static constexpr int EchecsParAdresse = 20;
    static constexpr qint64 FenetreS = 15 * 60;

    explicit Limiteur(const Horloge& horloge);

    // Seconds before an attempt is allowed again; 0: allowed now.
    qint64 attente(const QString& compte, const QString& adresse);
    void echec(const QString& compte, const QString& adresse);
    // A success forgets the account's failures (not the address's).
    void reussite(const QString& compte);

private:
    qint64 attente(QHash<QString, QList<QDateTime>>& table, const QString& cle, int seuil,
        const QDateTime& maintenant) const;

    const Horloge& m_horloge;
    QHash<QString, QList<QDateTime>> m_parCompte;
    QHash<QString, QList<QDateTime>> m_parAdresse;
};
