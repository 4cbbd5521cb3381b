#pragma once

#include "core/Horloge.h"
#include "core/JetonArret.h"
#include "integration/ExportSAPCorvo.h"

#include <QObject>
#include <QThread>

#include <memory>

class Minuterie;

// The IDoc posts of a running station, off its GUI thread. A sale line's
// document is kept in NonEnvoyes at once, then posted by a worker thread
// whose result comes back to this thread as a queued call. Documents are
// posted one at a time, oldest first, until none is left. When SAP does not
// take one, every kept document waits for the next try, after a pause that
// doubles from PauseInitialeS up to PauseMaximaleS; an outage is logged in
// the error log once, each failed try in errorlog.txt. A stop of the
// station (or the end of this object) cancels the post in flight within a
// tenth of a second and keeps its document.
class ExportSAPCorvoDiffere : public QObject
{
    Q_OBJECT

public:
    static constexpr int PauseInitialeS = 60;
    static constexpr int PauseMaximaleS = 3600;

    // `arretStation`: the station's stop, which cancels the post in flight.
    explicit ExportSAPCorvoDiffere(Station& station, const JetonArret* arretStation = nullptr, QObject* parent = nullptr);
    ~ExportSAPCorvoDiffere() override;

    // Keeps the document of one sale line and posts it when no outage holds
    // the posts back. Returns at once.
    void ExportToSapXML(const QString& numVente, const QString& designation, const QString& refFournisseur,
        const QString& nomService, int quantite);

    bool enCours() const { return m_enCours; }
    // The pause before the next try after a failure; 0 while SAP takes documents.
    int pauseS() const { return m_pauseS; }

signals:
    // A post has ended (taken by SAP or not); the documents are as it left them.
    void posteTermine(bool transmis);

private:
    void envoyerSuivant();
    void recevoir(const QString& nom, bool repondu, const ClientCurl::ReponseHttp& reponse, const QString& erreur);
    void echouer(const QString& nom, const QString& raison);

    Station& m_station;
    ExportSAPCorvo m_export;
    JetonArret m_arret;
    QThread m_fil;
    QObject* m_travailleur;
    Minuterie* m_reprise;
    std::unique_ptr<Horloge::AttenteReelle> m_attente;
    bool m_enCours = false;
    int m_pauseS = 0;
};
