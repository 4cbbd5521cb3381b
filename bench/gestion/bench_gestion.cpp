// Fills an embedded database with 20 cabinets of 100 slots (each with its
// station's sign of life), 100 000 employees in 40 services and 1 000 000
// sale lines over two years, then
// serves it with the back office's server and prints the median time, seen
// by an HTTPS client on the same machine, of: the overview of the 20
// cabinets, an employee search, and a month's consumption by service.
// Run by hand: bench_gestion
#include "core/HorlogeSysteme.h"
#include "data/Base.h"
#include "data/PresenceStation.h"
#include "gestion/CertificatServeur.h"
#include "gestion/ContexteGestion.h"
#include "gestion/MotDePasse.h"
#include "gestion/PageAccueil.h"
#include "gestion/PageConsommation.h"
#include "gestion/PageSalaries.h"
#include "gestion/ServeurGestion.h"
#include "gestion/TablesGestion.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSqlError>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Sizes of the fixture. The SQL in remplir writes 100, 40, 20 and 300 as literals rather than
// reading these constants, so a change here must be repeated there.
constexpr int Armoires = 20;
constexpr int EmplacementsParArmoire = 100;
constexpr int Employes = 100000;
constexpr int Services = 40;
constexpr int Lignes = 1000000;
// Requests per page. After sorting, medianeMs takes element 30 / 2 = 15 of indices 0..29, which is
// the upper of the two middle values.
constexpr int Mesures = 30;

// Runs one statement through Base. On failure it prints the driver's error and the first 160
// characters of the SQL, then returns false, so that remplir can chain its steps with && and stop
// at the first failure.
bool executer(Base& base, const QString& sql)
{
    const QSqlQuery q = base.executer(sql);
    if (!q.isActive())
        std::fprintf(stderr, "%s\n%s\n", qPrintable(q.lastError().text()), qPrintable(sql.left(160)));
    return q.isActive();
}

// Every table is filled inside one transaction, and each row set is generated in SQL rather than
// in a client loop. Because && short-circuits, validerTransaction is reached only when every
// insert succeeded.
bool remplir(Base& base)
{
    // Recursive prefix whose %1 is the row count. For example, n.arg(20) makes i run from 1 to 20,
    // and each following SELECT emits one row per i.
    const QString n = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) ");
    // Slot i of 1..2000 goes to cabinet 1+(i-1)/100, slot 1+(i-1)%100, floor 1+((i-1)%100)/10 and
    // column 1+(i-1)%10; i = 157 gives cabinet 2, slot 57, floor 6, column 7. Every fourth slot
    // stays empty. Employee i gets badge i*7 padded to ten digits (4242 gives 0000029694) and
    // service 1+i%40. Sale i is dated 63·i seconds after the start, about two years in all, and
    // belongs to the employee i%100000+1, whose badge it repeats.
    return base.commencerTransaction()
        && executer(base, QStringLiteral("INSERT INTO Machines (NoMachine, Chargement, Type, Location) ") + n.arg(Armoires) + QStringLiteral("SELECT i, 'ETAGE', 1, 'Atelier ' || i FROM n"))
        && executer(base, QStringLiteral("INSERT INTO Services (NoService, NomService) ") + n.arg(Services) + QStringLiteral("SELECT i, 'Service ' || i FROM n"))
        && executer(base, QStringLiteral("INSERT INTO ArticleEnStock (Reference, CodeArticle, Designation, QteEnStock, StockAlert) ") + n.arg(300) + QStringLiteral("SELECT i, i, 'Article ' || i, 50, 10 FROM n"))
        && executer(base, QStringLiteral("INSERT INTO EmplacementsMachine1 (NoMachine, NoEmpl, Etage, Colonne, Reference) ") + n.arg(Armoires * EmplacementsParArmoire) + QStringLiteral("SELECT 1 + (i - 1) / 100, 1 + (i - 1) % 100, 1 + ((i - 1) % 100) / 10, 1 + (i - 1) % 10, "
                                                                                                                                                                                         "CASE WHEN i % 4 = 0 THEN NULL ELSE 1 + i % 300 END FROM n"))
        && executer(base, QStringLiteral("INSERT INTO Utilisateurs (Nom, Prenom, NoBadge, MatriculeSalarie, Service, Quota, MachineAutorise) ") + n.arg(Employes) + QStringLiteral("SELECT 'Nom' || i, 'Prenom' || i, printf('%010d', i * 7), printf('M%06d', i), 1 + i % 40, 2, '1,2' FROM n"))
        && executer(base, QStringLiteral("INSERT INTO Ventes (NumVente, LaDate, Utilisateur, Nom, Prenom, TypeMouvement, Total) ") + n.arg(Lignes) + QStringLiteral("SELECT i, strftime('%Y-%m-%dT%H:%M:%S.000', '2024-04-01', '+' || (i * 63) || ' seconds'), "
                                                                                                                                                                    "printf('%010d', (i % 100000 + 1) * 7), 'Nom' || (i % 100000 + 1), 'Prenom' || (i % 100000 + 1), 1, 1 FROM n"))
        && executer(base, QStringLiteral("INSERT INTO DetailVente (NumVente, Reference, Designation, Quantite, PrixAchatUnit, "
                                         "NomService, NoMachine) ")
                + n.arg(Lignes) + QStringLiteral("SELECT i, 1 + i % 300, 'Article', 1, 2.5, 'Service ' || (1 + i % 40), 1 + i % 20 FROM n"))
        && base.validerTransaction();
}

// Client that keeps one session: the login cookie is stored in m_cookie and sent back by hand on
// every later request.
class Client
{
public:
    Client(quint16 port, const QSslCertificate& certificat)
        : m_port(port)
    {
        m_ssl = QSslConfiguration::defaultConfiguration();
        // The CA list is replaced by the server's own certificate alone, so that the TLS handshake
        // can verify that certificate.
        m_ssl.setCaCertificates({ certificat });
        m_acces.setCookieJar(nullptr);
    }

    // Status and body of one request; the session cookie kept.
    QPair<int, QByteArray> envoyer(const QString& chemin, const QByteArray& formulaire = {})
    {
        QNetworkRequest requete(QUrl(QStringLiteral("https://localhost:%1%2").arg(m_port).arg(chemin)));
        requete.setSslConfiguration(m_ssl);
        // Manual redirects, so that the 303 answer to the login POST comes back as is; main tests
        // for that code.
        requete.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        requete.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
        if (!m_cookie.isEmpty())
            requete.setRawHeader("Cookie", m_cookie);
        // A null formulaire, which is the default {}, sends a GET. Any non-null array, even an
        // empty one, sends a POST.
        QNetworkReply* reponse = formulaire.isNull() ? m_acces.get(requete) : m_acces.post(requete, formulaire);
        // The local loop blocks until the reply has finished, so each call is synchronous and the
        // time taken in medianeMs covers the whole round trip, body included.
        QEventLoop boucle;
        QObject::connect(reponse, &QNetworkReply::finished, &boucle, &QEventLoop::quit);
        boucle.exec();
        // Only the name=value part before the first ';' is kept: "s=abc; Path=/" gives "s=abc".
        // The cookie is replaced only when the server sends a new one, so the login session
        // carries over to later requests.
        const QByteArray cookie = reponse->rawHeader("Set-Cookie");
        if (!cookie.isEmpty())
            m_cookie = cookie.left(cookie.indexOf(';'));
        // When the reply carries no HTTP status, for example after a connection failure, the
        // invalid attribute converts to 0.
        const QPair<int, QByteArray> resultat { reponse->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reponse->readAll() };
        reponse->deleteLater();
        return resultat;
    }

private:
    quint16 m_port;
    QSslConfiguration m_ssl;
    QNetworkAccessManager m_acces;
    QByteArray m_cookie;
};

// statut ends up holding the status of the last of the Mesures requests only.
double medianeMs(Client& client, const QString& chemin, int& statut)
{
    std::vector<double> durees;
    for (int i = 0; i < Mesures; ++i) {
        QElapsedTimer chrono;
        chrono.start();
        statut = client.envoyer(chemin).first;
        // Nanoseconds to milliseconds.
        durees.push_back(static_cast<double>(chrono.nsecsElapsed()) / 1e6);
    }
    std::sort(durees.begin(), durees.end());
    return durees.at(durees.size() / 2);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    // The database and certificate files live in this folder, which is removed when dossier goes
    // out of scope at the end of main.
    QTemporaryDir dossier;
    QString erreur;
    if (!MotDePasse::initialiser())
        return 1;
    std::unique_ptr<Base> base = Base::ouvrirSqlite(dossier.filePath(QStringLiteral("EPI.db")), erreur);
    QElapsedTimer chrono;
    chrono.start();
    // The steps run in order: the open check, then the fill, then TablesGestion::preparer. erreur
    // is filled only by the open or by preparer; when remplir fails, executer has already printed
    // the SQL error.
    if (!base->estOuverte() || !remplir(*base) || !TablesGestion::preparer(*base, erreur)) {
        std::fprintf(stderr, "cannot fill the database: %s\n", qPrintable(erreur));
        return 1;
    }
    HorlogeSysteme horloge;
    QSqlError refus;
    // Any Issue other than Ecrite stops the bench, with the database's reason taken from refus.
    if (PresenceStation(horloge, QStringLiteral("banc")).signaler(*base, 1, Armoires, true, refus) != PresenceStation::Issue::Ecrite) {
        std::fprintf(stderr, "cannot write the signs of life: %s\n", qPrintable(refus.text()));
        return 1;
    }
    // The time printed covers the fill, preparer and the signs of life, all measured from
    // chrono.start().
    std::printf("database filled in %.1f s\n", static_cast<double>(chrono.elapsed()) / 1000);
    ContexteGestion contexte(*base, horloge);
    CertificatServeur certificat;
    // The login below posts the same name and password literals, so these must stay identical to
    // them.
    if (!contexte.comptes.creer(QStringLiteral("banc"), QStringLiteral("mot de passe du banc"), Role::Lecteur, erreur)
        || !certificat.charger(dossier.path() + QLatin1Char('/'), {}, {}, erreur)) {
        std::fprintf(stderr, "%s\n", qPrintable(erreur));
        return 1;
    }
    ServeurGestion serveur(contexte);
    serveur.ajouterPage(std::make_unique<PageAccueil>(contexte));
    serveur.ajouterPage(std::make_unique<PageSalaries>(contexte));
    serveur.ajouterPage(std::make_unique<PageConsommation>(contexte));
    serveur.sslSetup(certificat.configuration());
    // Port 0 lets the system pick a free port. The port that listen returns and the server's own
    // certificate configure the client.
    Client client(serveur.listen(QHostAddress::LocalHost, 0), certificat.configuration().localCertificate());
    const QByteArray connexion = client.envoyer(QStringLiteral("/connexion")).second;
    // The CSRF token is taken from the hidden field of the login form. It is empty when the
    // pattern is not found, and the login is then expected to be refused.
    const QString csrf = QRegularExpression(QStringLiteral("name=\"csrf\" value=\"([^\"]+)\"")).match(QString::fromUtf8(connexion)).captured(1);
    QUrlQuery formulaire;
    formulaire.addQueryItem(QStringLiteral("nom"), QStringLiteral("banc"));
    formulaire.addQueryItem(QStringLiteral("motdepasse"), QStringLiteral("mot de passe du banc"));
    formulaire.addQueryItem(QStringLiteral("csrf"), csrf);
    // Only a 303 counts as a successful login; any other status, including a 200 that shows the
    // form again, ends the bench.
    if (client.envoyer(QStringLiteral("/connexion"), formulaire.toString(QUrl::FullyEncoded).toLatin1()).first != 303) {
        std::fprintf(stderr, "log-in refused\n");
        return 1;
    }
    // Each page has its label, its path with query and its target median in milliseconds.
    const struct
    {
        const char* nom;
        QString chemin;
        double objectifMs;
    } pages[] = {
        { "overview of 20 cabinets", QStringLiteral("/"), 200 },
        { "employee search", QStringLiteral("/salaries?q=Nom4242"), 100 },
        { "a month's consumption by service", QStringLiteral("/consommation?du=2025-03-01&au=2025-03-31&par=service"), 1000 },
    };
    int echecs = 0;
    for (const auto& page : pages) {
        int statut = 0;
        const double ms = medianeMs(client, page.chemin, statut);
        std::printf("%-34s median %8.1f ms (target %.0f ms)%s\n", page.nom, ms, page.objectifMs,
            statut != 200 ? " FAILED: not 200" : ms > page.objectifMs ? " OVER TARGET"
                                                                      : "");
        echecs += statut != 200 || ms > page.objectifMs ? 1 : 0;
    }
    // The exit code is 0 when every page passed and 2 when any page failed or went over target;
    // setup failures have already returned 1.
    return echecs == 0 ? 0 : 2;
}
