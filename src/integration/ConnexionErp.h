#pragma once

#include <QSqlDatabase>
#include <QString>

class Station;

// A connection to the customer's ERP database, whose tables live in the
// schema `misc`. Described in automat.ini, section "Oracle", read at each
// use: `PiloteERP` is the Qt SQL driver (QOCI, QODBC, QSQLITE), `ConnexionERP`
// the database (net service name, ODBC connection text, or for QSQLITE the
// file attached as `misc`), `UtilisateurERP` and `MotDePasseERP` the
// account. Closed and removed when destroyed.
class ConnexionErp
{
public:
    static constexpr const char* Section = "Oracle";

    explicit ConnexionErp(const Station& station);
    ~ConnexionErp();
    ConnexionErp(const ConnexionErp&) = delete;
    ConnexionErp& operator=(const ConnexionErp&) = delete;

    // False with erreur() set when the ERP is not configured or unreachable.
    bool ouvrir();
    QSqlDatabase connexion() const;
    const QString& erreur() const { return m_erreur; }

private:
    const Station& m_station;
    QString m_nom;
    QString m_erreur;
};
