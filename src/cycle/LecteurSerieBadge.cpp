#include "cycle/LecteurSerieBadge.h"

#include "core/Horloge.h"
#include "core/Station.h"
#include "core/Windows1252.h"
#include "cycle/FormatBadge.h"
#include "peripherals/PortsSerie.h"

namespace {

const QString Contexte = QStringLiteral("LecteurBadge");

} // namespace

LecteurSerieBadge::LecteurSerieBadge(Station& station, const FormatBadge& format, QObject* parent)
    : QObject(parent)
    , m_station(station)
    , m_format(format)
{
    connect(&m_port, &QSerialPort::readyRead, &m_station.horloge(), &Horloge::reveiller);
    connect(&m_port, &QSerialPort::errorOccurred, this, &LecteurSerieBadge::surErreur);
}

bool LecteurSerieBadge::OuvrirComLecteurCarte()
{
    if (m_port.isOpen())
        return true;
    // A missing reader is looked for again once a second, not at every
    // tick: each attempt takes the device's lock file on disk.
    const QDateTime maintenant = m_station.horloge().maintenant();
    if (m_echecSignale && maintenant < m_prochainEssai)
        return false;
    m_prochainEssai = maintenant.addMSecs(DelaiNouvelEssaiMs);
    const QString peripherique = PortsSerie(m_station).peripherique(m_station.parametres.PortLecteurBadge);
    m_port.setPortName(peripherique);
    m_port.setBaudRate(QSerialPort::Baud9600);
    m_port.setDataBits(QSerialPort::Data8);
    m_port.setParity(QSerialPort::NoParity);
    m_port.setStopBits(QSerialPort::OneStop);
    m_port.setFlowControl(QSerialPort::NoFlowControl);
    if (!m_port.open(QIODevice::ReadOnly)) {
        // Tried again and again: say it once.
        if (!m_echecSignale)
            m_station.journal().EcrireErreur(Contexte, QStringLiteral("Ouverture ") + peripherique + QStringLiteral(": ") + m_port.errorString());
        m_echecSignale = true;
        return false;
    }
    m_echecSignale = false;
    m_port.clear(QSerialPort::Input);
    disponible();
    m_port.readAll();
    return true;
}

void LecteurSerieBadge::FermerComLecteurCarte()
{
    if (m_port.isOpen())
        m_port.close();
}

qint64 LecteurSerieBadge::disponible()
{
    if (!m_port.isOpen())
        return 0;
    // Pulls what the device holds into the port's buffer without waiting.
    m_port.waitForReadyRead(0);
    return m_port.isOpen() ? m_port.bytesAvailable() : 0;
}

QString LecteurSerieBadge::lireTrame()
{
    if (++m_compteurPort >= TicsAvantReouverture) {
        m_compteurPort = 0;
        FermerComLecteurCarte();
    }
    if (!OuvrirComLecteurCarte() || disponible() == 0)
        return {};
    Horloge& horloge = m_station.horloge();
    const Horloge::AttenteReelle lecteur(horloge);
    const qint64 attendu = m_format.LongueurBadge();
    horloge.attendreQue([&] { return disponible() >= attendu; }, AttentePremiereLectureMs);
    QByteArray trame = m_port.readAll();
    if (!trame.isEmpty() && trame.size() < attendu) {
        const qint64 manque = attendu - trame.size();
        horloge.attendreQue([&] { return disponible() >= manque; }, AttenteSuiteMs);
        trame += m_port.readAll();
    }
    return Windows1252::decoder(trame);
}

void LecteurSerieBadge::finDeTic()
{
    if (!m_port.isOpen())
        return;
    Horloge& horloge = m_station.horloge();
    const QDateTime fin = horloge.maintenant().addMSecs(VidangeMaxMs);
    while (disponible() > 0 && horloge.maintenant() < fin && !horloge.arretDemande()) {
        m_port.readAll();
        horloge.attendreMs(20);
    }
    disponible();
    m_port.readAll();
}

void LecteurSerieBadge::surErreur(QSerialPort::SerialPortError erreur)
{
    if (erreur != QSerialPort::ResourceError && erreur != QSerialPort::ReadError)
        return;
    // The device went away (a hung-up line keeps failing every read): close
    // it, log it, and let the next tick reopen it.
    m_station.journal().EcrireErreur(Contexte, QStringLiteral("Port du lecteur perdu: ") + m_port.errorString());
    m_echecSignale = true;
    FermerComLecteurCarte();
}
