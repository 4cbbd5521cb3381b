/*
 * Keeps each sale line's document through ExportSAPCorvo and posts the kept ones one at a time on
 * a worker object living in the m_fil thread, whose result returns to this object's thread as a
 * queued call to recevoir. A success chains the next post, while a failure goes to echouer, which
 * arms m_reprise, and the timer's tic resumes the chain. m_enCours forbids a second post in
 * flight, and an active timer makes new documents wait.
 */
#include "integration/ExportSAPCorvoDiffere.h"

#include "core/Minuterie.h"
#include "core/Station.h"

namespace {

const QString Contexte = QStringLiteral("ExportToSapXML");

} // namespace

ExportSAPCorvoDiffere::ExportSAPCorvoDiffere(Station& station, const JetonArret* arretStation, QObject* parent)
    : QObject(parent)
    , m_station(station)
    , m_export(station)
    , m_arret(arretStation)
    , m_travailleur(new QObject)
    , m_reprise(station.horloge().creerMinuterie(this))
{
    m_fil.setObjectName(QStringLiteral("IDoc"));
    // Functors invoked on the worker run in m_fil, and deleteLater on finished frees the worker
    // there once the thread quits.
    m_travailleur->moveToThread(&m_fil);
    connect(&m_fil, &QThread::finished, m_travailleur, &QObject::deleteLater);
    m_fil.start();
    connect(m_reprise, &Minuterie::tic, this, [this] {
        // Stopped first so each armed pause yields a single try.
        m_reprise->stop();
        envoyerSuivant();
    });
    // Documents a previous run kept go at the first pause, not in the middle of the start-up.
    if (!m_export.documentsGardes().isEmpty()) {
        m_reprise->setInterval(PauseInitialeS * 1000);
        m_reprise->start();
    }
}

ExportSAPCorvoDiffere::~ExportSAPCorvoDiffere()
{
    // The stop comes first so the post in flight ends before quit and wait join the thread.
    m_arret.demander();
    m_fil.quit();
    m_fil.wait();
}

void ExportSAPCorvoDiffere::ExportToSapXML(const QString& numVente, const QString& designation, const QString& refFournisseur,
    const QString& nomService, int quantite)
{
    QString nom;
    if (!m_export.garder(numVente, designation, refFournisseur, nomService, quantite, nom))
        return;
    // While a pause runs, the new document just waits for the timer's try.
    if (!m_reprise->isActive())
        envoyerSuivant();
}

void ExportSAPCorvoDiffere::envoyerSuivant()
{
    if (m_enCours || m_arret.demande())
        return;
    const QStringList gardes = m_export.documentsGardes();
    if (gardes.isEmpty())
        return;
    const QString nom = gardes.constFirst();
    ClientCurl::EnvoiHttp envoi;
    QString raison;
    // A document that cannot be prepared fails like a refused post and starts the pause.
    if (!m_export.preparer(nom, envoi, raison))
        return echouer(nom, raison);
    envoi.arret = &m_arret;
    m_enCours = true;
    m_attente = std::make_unique<Horloge::AttenteReelle>(m_station.horloge());
    QMetaObject::invokeMethod(m_travailleur, [this, nom, envoi] {
        ClientCurl::ReponseHttp reponse;
        QString erreur;
        const bool repondu = ClientCurl::posterHttp(envoi, reponse, erreur);
        QMetaObject::invokeMethod(
            this, [this, nom, repondu, reponse, erreur] { recevoir(nom, repondu, reponse, erreur); }, Qt::QueuedConnection);
    });
}

void ExportSAPCorvoDiffere::recevoir(const QString& nom, bool repondu, const ClientCurl::ReponseHttp& reponse, const QString& erreur)
{
    m_enCours = false;
    m_attente.reset();
    QString raison;
    if (m_export.conclure(nom, repondu, reponse, erreur, raison)) {
        m_pauseS = 0;
        emit posteTermine(true);
        envoyerSuivant();
        return;
    }
    // On a stop the failure is logged without the outage line and no pause is armed, so nothing is
    // tried again.
    if (m_arret.demande()) {
        m_export.signalerEchec(nom, raison, false);
        emit posteTermine(false);
        return;
    }
    echouer(nom, raison);
    emit posteTermine(false);
}

void ExportSAPCorvoDiffere::echouer(const QString& nom, const QString& raison)
{
    const bool premier = m_pauseS == 0;
    m_export.signalerEchec(nom, raison, premier);
    // The pause doubles from 60 s: 60, 120, 240, 480, 960, 1920, then 3840 is capped to 3600 and
    // stays there. A success resets it to 0.
    m_pauseS = premier ? PauseInitialeS : qMin(2 * m_pauseS, PauseMaximaleS);
    m_reprise->setInterval(m_pauseS * 1000);
    m_reprise->start();
}
