#pragma once

#include <QDateTime>
#include <QObject>
#include <QSerialPort>

#include <functional>

class Station;

// The serial port of a request/answer reader (key reader, motorised card
// reader) on PortLecteurBadge. Waits go through the station's clock and end
// as soon as the awaited bytes are there. A port that vanishes (a USB
// adapter pulled out) is closed and logged once; it is opened again at the
// next use, at most once a second.
class PortSerieLecteur : public QObject
{
    Q_OBJECT

public:
    static constexpr int DelaiNouvelEssaiMs = 1000;

    struct Reglages
    {
        QSerialPort::BaudRate vitesse = QSerialPort::Baud9600;
        QSerialPort::Parity parite = QSerialPort::NoParity;
        bool rts = false;
    };

    // `contexte` names the reader in the error log.
    PortSerieLecteur(Station& station, const QString& contexte, const Reglages& reglages, QObject* parent = nullptr);

    // Opens the port if needed and discards what is waiting; false when it
    // cannot be opened.
    bool ouvrir();
    void fermer();
    bool estOuvert() const { return m_port.isOpen(); }

    // Bytes received and not read yet.
    qint64 disponible();
    bool envoyer(const QByteArray& octets);
    // Waits until `termine` holds for the bytes waiting or delaiMs has
    // passed, then reads them all.
    QByteArray attendreEtLire(const std::function<bool(const QByteArray&)>& termine, qint64 delaiMs);
    QByteArray attendreEtLire(qint64 octets, qint64 delaiMs);
    void viderEntree();

private:
    void surErreur(QSerialPort::SerialPortError erreur);

    Station& m_station;
    QString m_contexte;
    Reglages m_reglages;
    QSerialPort m_port;
    bool m_echecSignale = false;
    QDateTime m_prochainEssai;
};
