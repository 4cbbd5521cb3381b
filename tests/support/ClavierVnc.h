#pragma once

#include <QString>
#include <QTcpSocket>

// The keyboard of a station process whose window is served by Qt's VNC
// platform (QT_QPA_PLATFORM=vnc:port=N): a minimal RFB client that logs in
// without a password and sends key events, as a person at a VNC viewer
// would type on the cabinet's keypad. No screen updates are asked for.
class ClavierVnc
{
public:
    // Connects to 127.0.0.1:port and does the RFB handshake; false with
    // `erreur()` set when the server does not answer as expected in time.
    bool connecter(quint16 port, int delaiMs = 10000);
    bool connecte() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    QString erreur() const { return m_erreur; }

    // One key pressed and released: "0".."9", "OK" (Enter), "ANN" (Escape),
    // or any single letter ("F").
    bool toucher(const QString& touche);

private:
    bool lire(QByteArray& octets, int nombre, int delaiMs);
    bool echouer(const QString& raison);
    bool envoyerTouche(quint32 symbole, bool enfoncee);

    QTcpSocket m_socket;
    QString m_erreur;
};
