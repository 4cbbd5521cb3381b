#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>

// A pcscd of our own with the vpcd virtual reader driver, for the demo and
// the tests. pcscd 1.9 always puts its socket in /run/pcscd; this one runs
// in a mount namespace of its own where that folder is a private one, so it
// never meets a pcscd of the system. The clients of this process reach it
// through PCSCLITE_CSOCK_NAME, set here for the whole process (the client
// library keeps the first socket path it sees: every pcscd of the process
// uses the same folder). The driver's two readers wait for a virtual card
// on a free TCP port pair of 127.0.0.1.
class PcscdPrive
{
public:
    static constexpr const char* Pilote = "/usr/lib/pcsc/drivers/serial/libifdvpcd.so";
    static constexpr int AttenteMs = 5000;

    PcscdPrive();
    ~PcscdPrive();

    // Points the PC/SC clients of this process at the daemons of this class
    // (done by the constructor too): needed before the process's first
    // PC/SC call, which fixes the socket path for good.
    static void orienterClients();

    // Why pcscd or the vpcd driver cannot be run here; empty when they can.
    static QString absent();

    // Starts the daemon and waits until its socket answers; false with
    // the reason otherwise.
    bool demarrer(QString& erreur);
    void arreter();
    bool enMarche() const { return m_processus.state() == QProcess::Running; }

    // The port of the first reader ("Virtual PCD 00 00"); the second one
    // listens on the next port.
    uint16_t port() const { return m_port; }
    // What pcscd wrote (its log), for a failure report.
    QString journal();

private:
    static QString dossierSocket();

    QTemporaryDir m_configuration;
    uint16_t m_port = 0;
    QProcess m_processus;
    QByteArray m_journal;
};
