#pragma once

#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <sys/types.h>

// A throwaway PostgreSQL cluster for the tests: initdb in a temporary
// folder, a server on 127.0.0.1 at a free port and on a Unix socket in that
// folder only, stopped and removed with the object. When the tests run as
// root the cluster runs as the unprivileged account "nobody".
//
// The station's account ("station", password "secret") logs in over TCP
// with a password; the fixture itself is the superuser over the socket.
class ServeurPostgres
{
public:
    static constexpr const char* Utilisateur = "station";
    static constexpr const char* MotDePasse = "secret";

    // Tests trade durability for speed (no fsync, asynchronous commits); a
    // bench measures with the server's own defaults, as a site runs it.
    enum class Durabilite
    {
        Essais,
        Site
    };

    // The folder of initdb / pg_ctl / postgres; empty when the server is not installed.
    static QString dossierProgrammes();

    explicit ServeurPostgres(Durabilite durabilite = Durabilite::Essais)
        : m_durabilite(durabilite)
    {
    }
    ~ServeurPostgres();
    ServeurPostgres(const ServeurPostgres&) = delete;
    ServeurPostgres& operator=(const ServeurPostgres&) = delete;

    // Creates the cluster and starts it; false with `erreur` set on failure.
    bool demarrer(QString& erreur);
    bool arreter();
    bool relancer();
    // Freezes the server as a paused machine would: every one of its
    // processes stopped (SIGSTOP), its sockets still accepted and
    // acknowledged by the kernel. degeler continues them (SIGCONT).
    bool geler() const;
    bool degeler() const;
    // An empty database owned by the station's account.
    bool creerBase(const QString& nom, QString& erreur) const;
    // Runs one statement as the superuser in database `base`.
    bool executer(const QString& base, const QString& sql, QString& erreur) const;

    int port() const { return m_port; }
    QString dossierSocket() const { return m_dossier.path(); }
    // The server's log (its standard error).
    QString fichierJournal() const { return m_dossier.filePath(QStringLiteral("serveur.log")); }

private:
    // The server's processes: the postmaster, then its children.
    QList<pid_t> processus() const;
    bool signaler(int signal) const;

    // Runs a server program (as "nobody" when root) and waits for it.
    bool lancer(const QString& programme, const QStringList& arguments, QString& erreur) const;

    Durabilite m_durabilite;
    QTemporaryDir m_dossier;
    QString m_programmes;
    int m_port = 0;
    bool m_demarre = false;
};

// In a test's initTestCase: `serveur` started, or the program skipped when
// the server's programs are not installed.
#define DEMARRER_SERVEUR_POSTGRES(serveur)                                          \
    do {                                                                            \
        if (ServeurPostgres::dossierProgrammes().isEmpty())                         \
            QSKIP("PostgreSQL server programs not installed (package postgresql)"); \
        QString erreurServeur;                                                      \
        QVERIFY2((serveur).demarrer(erreurServeur), qPrintable(erreurServeur));     \
    } while (false)
