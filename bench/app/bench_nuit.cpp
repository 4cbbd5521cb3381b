// Badges served while the night's transfers hang on their peers. The demo
// station as its program assembles it (keypad, serial reader), a badge
// presented as soon as the previous one is answered, in two scenarios, each
// in a process of its own:
// - nuit: the server station's night, its consumption export to an FTP
//   server that accepts and never answers, then the import of a 2 000-row
//   employee workbook;
// - idoc: a CORVO station posting 5 kept IDoc documents to a SAP peer that
//   answers each after 20 s.
// Reports the longest GUI-thread stall (the stall meter) and the badges
// answered, and the same on an idle station (repos) for comparison.
// Run by hand: QT_QPA_PLATFORM=offscreen bench_nuit [repos|nuit|idoc]
#include "support/DossierStation.h"
#include "support/StationDemo.h"

#include "core/MesureBlocages.h"
#include "core/SortieAffichage.h"
#include "data/EtatNuit.h"
#include "demo/DonneesDemo.h"
#include "demo/PresentateurBadges.h"
#include "integration/PairsErp.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QTcpServer>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// The rows go to the workbook writer as one argument (128 KiB at most).
constexpr int EmployesClasseur = 2000;
constexpr int DocumentsGardes = 5;
constexpr int DureeMaxMs = 300000;

struct Mesure
{
    int presentes = 0;
    QList<qint64> reponsesMs;

    qint64 mediane() const
    {
        QList<qint64> triees = reponsesMs;
        std::sort(triees.begin(), triees.end());
        return triees.isEmpty() ? 0 : triees.at(triees.size() / 2);
    }
    qint64 pire() const { return reponsesMs.isEmpty() ? 0 : *std::max_element(reponsesMs.begin(), reponsesMs.end()); }
};

// Notes when the station shows the badge's number: the badge's cycle runs in
// the station's own waits, so the time is taken by the display, not polled.
class ChronoBadge : public SortieAffichage
{
public:
    void armer(const QString& badge)
    {
        m_badge = badge;
        m_luMs = -1;
        m_chrono.start();
    }
    qint64 luMs() const { return m_luMs; }

    void afficher(const QString& ligne1, const QString&) override
    {
        if (m_luMs < 0 && ligne1 == m_badge)
            m_luMs = m_chrono.elapsed();
    }

private:
    QString m_badge;
    qint64 m_luMs = -1;
    QElapsedTimer m_chrono;
};

// One badge of an employee without access to the cabinet: read, refused,
// back to the idle screen.
bool servirUnBadge(StationDemo& demo, ChronoBadge& chrono, Mesure& mesure)
{
    const auto enAttente = [&] { return demo.afficheur.ligne1() == demo.station->catalogue.MessageAttente(); };
    if (!QTest::qWaitFor(enAttente, 30000))
        return false;
    const QString badge = DonneesDemo::badge(9);
    chrono.armer(badge);
    ++mesure.presentes;
    if (!demo.lecteur.presentateur()->presenter(badge) || !QTest::qWaitFor([&] { return chrono.luMs() >= 0; }, 15000))
        return false;
    mesure.reponsesMs.append(chrono.luMs());
    return true;
}

// Serves badges until `fini` holds; false when a badge went unanswered or time ran out.
bool servirJusqua(StationDemo& demo, const std::function<bool()>& fini, const char* scenario)
{
    MesureBlocages blocages;
    ChronoBadge chrono;
    demo.afficheur.ajouterSortie(&chrono);
    Mesure mesure;
    QElapsedTimer duree;
    duree.start();
    bool reussi = true;
    while (!fini() && reussi) {
        reussi = servirUnBadge(demo, chrono, mesure) && duree.elapsed() < DureeMaxMs;
    }
    std::printf("%s: %.1f s, %d badges presented, %lld answered, badge read in %lld ms (median) / %lld ms (slowest), "
                "longest GUI-thread stall %lld ms%s\n",
        scenario, duree.elapsed() / 1000.0, mesure.presentes, static_cast<long long>(mesure.reponsesMs.size()),
        static_cast<long long>(mesure.mediane()), static_cast<long long>(mesure.pire()), static_cast<long long>(blocages.plusLongBlocageMs()),
        reussi ? "" : " (stopped: a badge unanswered or time out)");
    demo.afficheur.retirerSortie(&chrono);
    demo.arret->demander(false);
    const bool arretee = QTest::qWaitFor([&] { return !demo.fins.isEmpty(); }, 10000);
    return reussi && arretee && mesure.presentes == mesure.reponsesMs.size();
}

bool preparer(StationDemo& demo)
{
    demo.horloge.decalerVers(QTime(12, 0));
    QString raison;
    if (!demo.preparer(raison)) {
        std::fprintf(stderr, "demo folder: %s\n", qPrintable(raison));
        return false;
    }
    return true;
}

bool demarrer(StationDemo& demo)
{
    demo.assembler();
    if (demo.assemblage->demarrer() != Demarrage::Issue::EnService) {
        std::fprintf(stderr, "the station did not start: %s\n", qPrintable(demo.vus()));
        return false;
    }
    // The reader's port opens at the first tick and drops what waited.
    QTest::qWait(1000);
    return true;
}

QJsonArray effectif()
{
    QJsonArray lignes { QJsonArray { "Matricule", "Nom", "Prénom", "nom_profil" } };
    for (int i = 0; i < EmployesClasseur; ++i)
        lignes.append(QJsonArray { QString::number(50000 + i), QStringLiteral("Banc%1").arg(i), QStringLiteral("Nuit"), "Rien" });
    return lignes;
}

bool nuit()
{
    StationDemo demo;
    if (!preparer(demo))
        return false;
    QTcpServer muet;
    if (!muet.listen(QHostAddress::LocalHost))
        return false;
    const QString debut = demo.horloge.maintenant().addSecs(-60).toString(QStringLiteral("HH:mm:ss"));
    const QList<std::array<QString, 3>> reglages {
        { QStringLiteral("Machine"), QStringLiteral("MachineServeur"), QStringLiteral("OUI") },
        { QStringLiteral("Machine"), QStringLiteral("MERIDIANE"), QStringLiteral("OUI") },
        { QStringLiteral("Base de donn\u00e9e"), QStringLiteral("HeureSauvegarde"), debut },
        { QStringLiteral("Export "), QStringLiteral("FTP.RemoteAddress"), QStringLiteral("127.0.0.1:%1").arg(muet.serverPort()) },
        { QStringLiteral("Import "), QStringLiteral("Repertoire"), demo.dossier },
    };
    if (!demo.regler(reglages))
        return false;
    if (!PairErp::classeur(QStringLiteral("xls"), demo.dossier + QStringLiteral("/Effectif PNC Distributeur.xls"), QStringLiteral("Rapport 1"),
            effectif())) {
        std::fprintf(stderr, "the workbook was not written (python3-xlwt)\n");
        return false;
    }
    if (!demarrer(demo))
        return false;
    const QDate jour = demo.horloge.maintenant().date();
    const auto fiche = [&](const char* tache) {
        return EtatNuit(demo.station->chemin(QLatin1String(EtatNuit::NomFichier))).fiche(QLatin1String(tache), jour);
    };
    const auto termine = [](const EtatNuit::Fiche& f) { return f.etat == EtatNuit::Etat::Fait || f.etat == EtatNuit::Etat::Echec; };
    // The night starts at a housekeeping turn of the idle station; badges come once the export waits on the server.
    if (!QTest::qWaitFor([&] { return fiche("ExportConsommationMeridiane").etat == EtatNuit::Etat::EnCours; }, 120000)) {
        std::fprintf(stderr, "the export did not start\n");
        return false;
    }
    const bool reussi = servirJusqua(
        demo, [&] { return termine(fiche("ExportConsommationMeridiane")) && termine(fiche("ImportSalarieMeridiane")); },
        "nuit (silent FTP server, 2 000-row workbook)");
    const EtatNuit::Fiche export_ = fiche("ExportConsommationMeridiane");
    const EtatNuit::Fiche import = fiche("ImportSalarieMeridiane");
    std::printf("  export: %s after %lld s (%s); import: %s in %lld s\n", qPrintable(EtatNuit::texteEtat(export_.etat)),
        static_cast<long long>(export_.debut.secsTo(export_.fin)), qPrintable(export_.raison), qPrintable(EtatNuit::texteEtat(import.etat)),
        static_cast<long long>(import.debut.secsTo(import.fin)));
    return reussi;
}

// The same badges on a station with nothing to transfer, for comparison.
bool repos()
{
    StationDemo demo;
    if (!preparer(demo) || !demarrer(demo))
        return false;
    int restants = 5;
    return servirJusqua(
        demo, [&] { return restants-- == 0; }, "repos (nothing to transfer)");
}

bool idoc()
{
    StationDemo demo;
    if (!preparer(demo))
        return false;
    DossierStation recu;
    PairErp sap({ QStringLiteral("http"), recu.dossier(), QStringLiteral("WTNHCLGX"), QStringLiteral("K37PWQ9D"), QStringLiteral("lent-20") });
    if (sap.port() <= 0)
        return false;
    const QList<std::array<QString, 3>> reglages {
        { QStringLiteral("Machine"), QStringLiteral("CORVO"), QStringLiteral("OUI") },
        { QStringLiteral("Base de donn\u00e9e"), QStringLiteral("TransfertSAP"), QStringLiteral("OUI") },
        { QStringLiteral("SAP"), QStringLiteral("Adresse"), QStringLiteral("127.0.0.1") },
        { QStringLiteral("SAP"), QStringLiteral("Port"), QString::number(sap.port()) },
        { QStringLiteral("SAP"), QStringLiteral("DelaiSecondes"), QStringLiteral("30") },
    };
    if (!demo.regler(reglages))
        return false;
    const QString gardes = demo.dossier + QStringLiteral("/ExportSAP/NonEnvoyes");
    if (!QDir().mkpath(gardes))
        return false;
    for (int i = 1; i <= DocumentsGardes; ++i) {
        QFile document(gardes + QStringLiteral("/%1.xml").arg(9000 + i));
        if (!document.open(QIODevice::WriteOnly) || document.write("<?xml version=\"1.0\"?><ZIDOC><DOCNUM>banc</DOCNUM></ZIDOC>\n") <= 0)
            return false;
    }
    if (!demarrer(demo))
        return false;
    return servirJusqua(
        demo, [&] { return QDir(gardes).isEmpty(); }, "idoc (5 kept documents, SAP answering after 20 s)");
}

int lancerChaque(const QStringList& scenarios)
{
    int code = 0;
    for (const QString& scenario : scenarios) {
        QProcess processus;
        processus.setProcessChannelMode(QProcess::ForwardedChannels);
        processus.start(QCoreApplication::applicationFilePath(), { scenario });
        if (!processus.waitForFinished(DureeMaxMs + 120000) || processus.exitCode() != 0)
            code = 1;
    }
    return code;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    if (qEnvironmentVariableIsEmpty("VOVIZUDE_BIN"))
        qputenv("VOVIZUDE_BIN", QCoreApplication::applicationDirPath().toLocal8Bit());
    const QStringList arguments = application.arguments().mid(1);
    if (arguments.isEmpty())
        return lancerChaque({ QStringLiteral("repos"), QStringLiteral("nuit"), QStringLiteral("idoc") });
    if (arguments.constFirst() == QLatin1String("repos"))
        return repos() ? 0 : 1;
    if (arguments.constFirst() == QLatin1String("nuit"))
        return nuit() ? 0 : 1;
    if (arguments.constFirst() == QLatin1String("idoc"))
        return idoc() ? 0 : 1;
    std::fprintf(stderr, "usage: bench_nuit [repos|nuit|idoc]\n");
    return 2;
}
