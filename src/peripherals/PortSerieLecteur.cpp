/*
 * Wraps a QSerialPort for one badge reader. ouvrir opens it on demand, envoyer writes and flushes
 * a command, and attendreEtLire waits on the station clock until the answer is complete or the
 * delay ends. Errors meaning the device vanished close the port, so the next ouvrir reopens it.
 * m_echecSignale keeps each run of failures to one log line until an open succeeds.
 */
#include "peripherals/PortSerieLecteur.h"

#include "core/Horloge.h"
#include "core/Station.h"
#include "peripherals/PortsSerie.h"

PortSerieLecteur::PortSerieLecteur(Station& station, const QString& contexte, const Reglages& reglages, QObject* parent)
    : QObject(parent)
    , m_station(station)
    , m_contexte(contexte)
    , m_reglages(reglages)
{
    // Incoming bytes wake the station clock, which attendreEtLire waits on.
    connect(&m_port, &QSerialPort::readyRead, &m_station.horloge(), &Horloge::reveiller);
    connect(&m_port, &QSerialPort::errorOccurred, this, &PortSerieLecteur::surErreur);
}

bool PortSerieLecteur::ouvrir()
{
    if (m_port.isOpen())
        return true;
    // Each attempt takes the device's lock file: a missing reader is
    // looked for once a second, not at every poll.
    const QDateTime maintenant = m_station.horloge().maintenant();
    // The one-second throttle applies only after a logged failure. A first attempt, or one after a
    // success, runs at once.
    if (m_echecSignale && maintenant < m_prochainEssai)
        return false;
    m_prochainEssai = maintenant.addMSecs(DelaiNouvelEssaiMs);
    // The device path is looked up again at each attempt, from PortLecteurBadge.
    const QString peripherique = PortsSerie(m_station).peripherique(m_station.parametres.PortLecteurBadge);
    m_port.setPortName(peripherique);
    m_port.setBaudRate(m_reglages.vitesse);
    m_port.setDataBits(QSerialPort::Data8);
    m_port.setParity(m_reglages.parite);
    m_port.setStopBits(QSerialPort::OneStop);
    m_port.setFlowControl(QSerialPort::NoFlowControl);
    if (!m_port.open(QIODevice::ReadWrite)) {
        if (!m_echecSignale)
            m_station.journal().EcrireErreur(m_contexte, QStringLiteral("Ouverture ") + peripherique + QStringLiteral(": ") + m_port.errorString());
        m_echecSignale = true;
        return false;
    }
    m_echecSignale = false;
    // Lines a pseudo-terminal lacks are no reason to give the reader up.
    if (m_reglages.rts)
        m_port.setRequestToSend(true);
    // Bytes left over from before the open are dropped, so the first answer read belongs to the
    // first command.
    viderEntree();
    return true;
}

void PortSerieLecteur::fermer()
{
    if (m_port.isOpen())
        m_port.close();
}

qint64 PortSerieLecteur::disponible()
{
    if (!m_port.isOpen())
        return 0;
    // Pulls what the device holds into the port's buffer without waiting.
    m_port.waitForReadyRead(0);
    // The wait can report an error that closes the port, hence the second check.
    return m_port.isOpen() ? m_port.bytesAvailable() : 0;
}

bool PortSerieLecteur::envoyer(const QByteArray& octets)
{
    if (!m_port.isOpen())
        return false;
    // A short write counts as a failure, and the isOpen check after the flush catches an error
    // raised while flushing.
    if (m_port.write(octets) != octets.size())
        return false;
    m_port.flush();
    return m_port.isOpen();
}

QByteArray PortSerieLecteur::attendreEtLire(const std::function<bool(const QByteArray&)>& termine, qint64 delaiMs)
{
    m_station.horloge().attendreQue([&] {
        const qint64 nombre = disponible();
        // peek leaves the bytes in the buffer, so termine sees everything received so far and the
        // final readAll still returns the whole answer.
        return nombre > 0 && termine(m_port.peek(nombre));
    },
        delaiMs);
    // After a timeout, whatever has arrived is still returned, possibly shorter than asked for.
    // Callers check the length, as numeroCle does.
    disponible();
    return m_port.isOpen() ? m_port.readAll() : QByteArray();
}

QByteArray PortSerieLecteur::attendreEtLire(qint64 octets, qint64 delaiMs)
{
    // For example, with octets 17 the wait ends as soon as 17 or more bytes are buffered.
    return attendreEtLire([octets](const QByteArray& recus) { return recus.size() >= octets; }, delaiMs);
}

void PortSerieLecteur::viderEntree()
{
    if (!m_port.isOpen())
        return;
    // Clears the input pending at the device, then empties what Qt had already buffered.
    m_port.clear(QSerialPort::Input);
    disponible();
    m_port.readAll();
}

void PortSerieLecteur::surErreur(QSerialPort::SerialPortError erreur)
{
    // Only errors that mean the device is gone close the port; any other error is ignored here.
    if (erreur != QSerialPort::ResourceError && erreur != QSerialPort::ReadError && erreur != QSerialPort::WriteError)
        return;
    // The device went away: close it, say so once, reopen at the next use.
    if (!m_echecSignale)
        m_station.journal().EcrireErreur(m_contexte, QStringLiteral("Port du lecteur perdu: ") + m_port.errorString());
    m_echecSignale = true;
    fermer();
}
