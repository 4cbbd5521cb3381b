/*
 * Reads badge frames from a serial reader. lireTrame opens the port when needed, closes it after
 * TicsAvantReouverture calls that found no waiting bytes, and reads up to the badge length in at
 * most two waits. finDeTic drains the bytes left over, for at most VidangeMaxMs, and only after a
 * call that read, so the rest of one frame is not taken as the next frame.
 */
#include "cycle/LecteurSerieBadge.h"

#include "core/Horloge.h"
#include "core/Station.h"
#include "core/Windows1252.h"
#include "cycle/FormatBadge.h"

#include <utility>

LecteurSerieBadge::LecteurSerieBadge(Station& station, const FormatBadge& format, QObject* parent)
    : QObject(parent)
    , m_station(station)
    , m_format(format)
    , m_port(station, QStringLiteral("LecteurBadge"), PortSerieLecteur::Reglages {})
{
}

bool LecteurSerieBadge::OuvrirComLecteurCarte()
{
    return m_port.ouvrir();
}

void LecteurSerieBadge::FermerComLecteurCarte()
{
    m_port.fermer();
}

QString LecteurSerieBadge::lireTrame()
{
    m_trameLue = false;
    if (++m_compteurPort >= TicsAvantReouverture && m_port.disponible() == 0) {
        m_compteurPort = 0;
        FermerComLecteurCarte();
    }
    if (!OuvrirComLecteurCarte() || m_port.disponible() == 0)
        return {};
    m_trameLue = true;
    const Horloge::AttenteReelle lecteur(m_station.horloge());
    const qint64 attendu = m_format.LongueurBadge();
    QByteArray trame = m_port.attendreEtLire(attendu, AttentePremiereLectureMs);
    // The second wait, for the missing bytes only, runs only when the first one returned a partial
    // frame.
    if (!trame.isEmpty() && trame.size() < attendu)
        trame += m_port.attendreEtLire(attendu - trame.size(), AttenteSuiteMs);
    return Windows1252::decoder(trame);
}

void LecteurSerieBadge::finDeTic()
{
    if (!std::exchange(m_trameLue, false) || !m_port.estOuvert())
        return;
    Horloge& horloge = m_station.horloge();
    const QDateTime fin = horloge.maintenant().addMSecs(VidangeMaxMs);
    while (m_port.disponible() > 0 && horloge.maintenant() < fin && !horloge.arretDemande()) {
        m_port.viderEntree();
        horloge.attendreMs(20);
    }
    m_port.viderEntree();
}
