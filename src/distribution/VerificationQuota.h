#pragma once

#include <QSqlQuery>
#include <QtGlobal>

class Station;
struct FenetreQuota;

// Whether the identified user may take one more unit of an article: the
// user's quota profile must list it, and what the user took over the
// profile's period must stay below the permitted quantity. Consumption is
// counted from the recorded sales, by last and first name (or, on an old
// database, by badge number).
class VerificationQuota
{
public:
    enum Resultat : int
    {
        Echec = 0, // the check failed; the caller lets the withdrawal go on
        Depasse = 1,
        Autorise = 2,
        NonPermis = 3,
    };

    explicit VerificationQuota(Station& station);

    int VerifierQuota(qint64 reference, int famille) const;

private:
    QSqlQuery consommation(const FenetreQuota& fenetre, qint64 reference, int famille) const;
    QSqlQuery consommationParBadge(const FenetreQuota& fenetre, qint64 reference, int famille) const;

    Station& m_station;
};
