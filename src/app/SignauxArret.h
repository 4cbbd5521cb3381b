#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM (a service manager's stop) and SIGINT (Ctrl+C) turned into a Qt
// signal on the event loop, so that they take the station's orderly end
// instead of killing it with its run state left at OUI. The handler only
// writes one byte to a socket pair, the one thing a signal handler may do.
class SignauxArret : public QObject
{
    Q_OBJECT

public:
    explicit SignauxArret(QObject* parent = nullptr);
    ~SignauxArret() override;

    bool estInstalle() const { return m_notification != nullptr; }

signals:
    void arretDemande();

private:
    static void recevoir(int signal);
    void lire();

    QSocketNotifier* m_notification = nullptr;
};
