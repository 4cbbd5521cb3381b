/*
 * Imports an uploaded HR workbook by running the station program as a child process while the
 * server keeps answering requests. modifier checks the file's size and first bytes, writes it into
 * a fresh temporary directory, starts the process with the folder and the file path, arms a
 * timeout and notes the start in the audit trail. The process's merged output builds up in
 * m_sortie as it arrives. termine runs when the process ends or fails to start; it records the
 * outcome in m_issue and the audit trail, then schedules the process for deletion and drops the
 * temporary directory. A non-null m_processus is the "import running" state that page and modifier
 * check.
 */
#include "gestion/PageImportSalaries.h"

#include "gestion/Gabarit.h"

#include <QFile>

namespace {

using Statut = QHttpServerResponse::StatusCode;

const QByteArray SignatureXls = QByteArrayLiteral("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
const QByteArray SignatureXlsx = QByteArrayLiteral("PK\x03\x04");

} // namespace

PageImportSalaries::PageImportSalaries(ContexteGestion& contexte, const QString& dossier, const QString& programme)
    : m_contexte(contexte)
    , m_dossier(dossier)
    , m_programme(programme)
{
    // This single-shot timer gives the process DureeMaxMs (ten minutes); when it fires it kills
    // the process, which then ends through finished and termine as a failure.
    m_delai.setSingleShot(true);
    m_delai.setInterval(DureeMaxMs);
    QObject::connect(&m_delai, &QTimer::timeout, &m_delai, [this] {
        if (m_processus)
            m_processus->kill();
    });
}

PageImportSalaries::~PageImportSalaries()
{
    if (!m_processus)
        return;
    // The process is disconnected first, so termine cannot run during destruction. It is then
    // killed, and the destructor waits for it for up to five seconds.
    m_processus->disconnect();
    m_processus->kill();
    m_processus->waitForFinished(5000);
}

QString PageImportSalaries::extension(const QByteArray& octets)
{
    if (octets.startsWith(SignatureXls))
        return QStringLiteral("xls");
    if (octets.startsWith(SignatureXlsx))
        return QStringLiteral("xlsx");
    return {};
}

QHttpServerResponse PageImportSalaries::afficher(const RequeteGestion& requete, const Sessions::Session& session)
{
    Q_UNUSED(requete)
    return page(session, {}, false);
}

QHttpServerResponse PageImportSalaries::modifier(const RequeteGestion& requete, const Sessions::Session& session)
{
    // Only one import runs at a time: a second post made while one is running gets a 409.
    if (m_processus)
        return page(session, QStringLiteral("Un import est déjà en cours."), true, Statut::Conflict);
    // The message shows TailleMax / (1024 * 1024), which is 10.
    if (requete.fichier.size() > TailleMax)
        return page(session, QStringLiteral("Classeur trop volumineux (%1 Mio au plus).").arg(TailleMax / (1024 * 1024)), true,
            Statut::BadRequest);
    const QString suffixe = extension(requete.fichier);
    if (suffixe.isEmpty())
        return page(session, QStringLiteral("Ce fichier n'est pas un classeur .xls ou .xlsx."), true, Statut::BadRequest);
    // Each import gets a new temporary directory. It is kept until termine resets it, so the file
    // exists for as long as the child process lives.
    m_depot = std::make_unique<QTemporaryDir>();
    const QString fichier = m_depot->filePath(QStringLiteral("salaries.") + suffixe);
    QFile sortie(fichier);
    if (!m_depot->isValid() || !sortie.open(QIODevice::WriteOnly) || sortie.write(requete.fichier) != requete.fichier.size()
        || !sortie.flush()) {
        m_depot.reset();
        return page(session, QStringLiteral("Le classeur n'a pas pu être déposé : %1").arg(sortie.errorString()), true,
            Statut::InternalServerError);
    }
    sortie.close();
    // The account and the name are kept because termine runs later, without a session.
    m_compte = session.compte;
    // The "nom" field names the workbook on the page and in the audit trail; on disk the file is
    // always salaries.xls or salaries.xlsx.
    m_nomClasseur = requete.champ(QStringLiteral("nom"));
    m_sortie.clear();
    m_issue.clear();
    m_processus = std::make_unique<QProcess>();
    m_processus->setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(m_processus.get(), &QProcess::readyRead, m_processus.get(), [this] { m_sortie += m_processus->readAll(); });
    QObject::connect(m_processus.get(), &QProcess::finished, m_processus.get(), [this] { termine(); });
    // Only FailedToStart leads to termine here, because QProcess does not emit finished in that
    // case. Other errors, such as a crash, are followed by finished.
    QObject::connect(m_processus.get(), &QProcess::errorOccurred, m_processus.get(), [this](QProcess::ProcessError erreur) {
        if (erreur == QProcess::FailedToStart)
            termine();
    });
    m_processus->start(m_programme, { QStringLiteral("--dossier"), m_dossier, QStringLiteral("--importer"), fichier });
    m_delai.start();
    m_contexte.audit.noter(session.compte, QStringLiteral("import lancé"), QStringLiteral("Utilisateurs"), {}, m_nomClasseur);
    // The redirect to GET /import lets the browser follow progress by reloading.
    return Gabarit::redirection(QStringLiteral("/import"));
}

void PageImportSalaries::termine()
{
    m_delai.stop();
    m_sortie += m_processus->readAll();
    // Success needs both a normal exit and code 0. A timeout kill ends as a crash exit, so it is
    // reported as a failure.
    const bool reussi = m_processus->error() != QProcess::FailedToStart && m_processus->exitStatus() == QProcess::NormalExit
        && m_processus->exitCode() == 0;
    m_issue = m_processus->error() == QProcess::FailedToStart
        ? QStringLiteral("Le programme de la station n'a pas pu être lancé : %1").arg(m_processus->errorString())
        : reussi ? QStringLiteral("Import terminé.")
                 : QStringLiteral("Import en échec (code %1) : voir le compte rendu et le journal d'erreurs.").arg(m_processus->exitCode());
    m_contexte.audit.noter(m_compte, QStringLiteral("import terminé"), QStringLiteral("Utilisateurs"), m_nomClasseur, m_issue);
    // Not deleted inside its own signal.
    m_processus.release()->deleteLater();
    m_depot.reset();
}

QHttpServerResponse PageImportSalaries::page(const Sessions::Session& session, const QString& message, bool erreur, Statut statut)
{
    // The status line has three cases: running, finished with an outcome, or nothing when no
    // import has been run yet.
    const bool enCours = m_processus != nullptr;
    Html etat;
    if (enCours)
        etat = Html::format("<p id=\"etat\" class=\"en-cours\">Import de %1 en cours…</p>", m_nomClasseur);
    else if (!m_issue.isEmpty())
        etat = Html::format("<p id=\"etat\">%1 (%2)</p>", m_issue, m_nomClasseur);
    const Html compteRendu = m_sortie.isEmpty() ? Html() : Html::format("<pre id=\"compte-rendu\">%1</pre>", QString::fromUtf8(m_sortie));
    Html formulaire;
    // The upload form is hidden while an import runs and for roles that may not modify the
    // Salaries domain.
    if (!enCours && Roles::peutModifier(session.role, Domaine::Salaries))
        formulaire = Html::format("<form method=\"post\" action=\"/import\" class=\"fiche envoi-fichier\">%1"
                                  "<label>Classeur des RH (.xls ou .xlsx, feuille « Rapport 1 », %2 Mio au plus) "
                                  "<input type=\"file\" name=\"fichier\" accept=\".xls,.xlsx\" required></label>"
                                  "<button type=\"submit\">Importer</button></form>",
            Gabarit::champCsrf(session), static_cast<int>(TailleMax / (1024 * 1024)));
    // While it runs the page reloads itself (no script: a refresh header).
    QHttpServerResponse reponse = Gabarit::reponse(
        Gabarit::page(QStringLiteral("Import des salariés"), session,
            Html::format("%1%2%3%4<p><a href=\"/salaries\">Retour aux salariés</a></p>", Gabarit::message(message, erreur), etat,
                compteRendu, formulaire)),
        statut);
    // A two-second Refresh header is sent only while the import runs, so the reloading stops once
    // the outcome is shown.
    if (enCours)
        reponse.setHeader(QByteArrayLiteral("Refresh"), QByteArrayLiteral("2"));
    return reponse;
}
