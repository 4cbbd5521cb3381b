// Memory bench of the product list's pictures: 1 000 articles, each with a
// 1200 x 1200 JPEG picture in ImageProduit, all loaded in the station's
// cabinet, the list paged from its first page to its last twice (opened
// twice, as by two employees) through the station's one picture store, on
// the embedded database. The resident memory (VmRSS) is sampled after
// every page. Target: the largest sample under 80 MB.
//
// The pictures are made by a child process (this program with --preparer),
// so that the memory measured is the station's alone.
//
//   bench_images [--articles N]

#include "core/Afficheur.h"
#include "core/HorlogeVirtuelle.h"
#include "core/LecteurParametres.h"
#include "core/Station.h"
#include "data/Base.h"
#include "data/Transaction.h"
#include "distribution/DepotImages.h"
#include "distribution/FrmTactileHO.h"

#include <QApplication>
#include <QBuffer>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>

namespace {

// Side of each square picture, in pixels.
constexpr int Cote = 1200;

// Resident memory of this process, in MB.
double memoireResidente()
{
    QFile statut(QStringLiteral("/proc/self/status"));
    if (!statut.open(QIODevice::ReadOnly))
        return 0;
    // A line such as "VmRSS:\t  81920 kB" becomes "81920" after trimming and splitting on spaces,
    // which gives 81920 / 1024 = 80 MB. The result is 0 when the file cannot be read or has no
    // such line.
    for (const QByteArray& ligne : statut.readAll().split('\n')) {
        if (ligne.startsWith("VmRSS:"))
            return ligne.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

// Runs one bound statement and prints the SQL with the driver's error when it fails, so that the
// callers can chain steps with ||.
bool executer(const Base& base, const QString& sql, const QVariantList& valeurs = {})
{
    const QSqlQuery q = base.executer(sql, valeurs);
    if (!q.isActive())
        std::fprintf(stderr, "%s: %s\n", qPrintable(sql), qPrintable(q.lastError().text()));
    return q.isActive();
}

// A photo-like picture: shaded, with shapes, so that it compresses as a
// real one does (a few hundred kilobytes).
QByteArray photo(int numero)
{
    QImage image(Cote, Cote, QImage::Format_RGB32);
    // The generator is seeded with the article number, so each picture comes out the same on every
    // run.
    QRandomGenerator hasard(static_cast<quint32>(numero));
    QPainter peintre(&image);
    QLinearGradient fond(0, 0, Cote, Cote);
    // The two hues are derived from the number: article 50 gets hues 50 and 350.
    fond.setColorAt(0, QColor::fromHsv(numero % 360, 120, 230));
    fond.setColorAt(1, QColor::fromHsv((numero * 7) % 360, 200, 90));
    peintre.fillRect(image.rect(), fond);
    for (int i = 0; i < 60; ++i) {
        peintre.setBrush(QColor::fromRgb(hasard.generate()));
        peintre.drawEllipse(QPoint(hasard.bounded(Cote), hasard.bounded(Cote)), hasard.bounded(20, 200), hasard.bounded(20, 200));
    }
    peintre.setFont(QFont(QStringLiteral("DejaVu Sans"), 120, QFont::Bold));
    peintre.drawText(image.rect(), Qt::AlignCenter, QString::number(numero));
    peintre.end();
    QByteArray octets;
    QBuffer tampon(&octets);
    tampon.open(QIODevice::WriteOnly);
    // The picture is JPEG-encoded at quality 85 into a byte array; that byte array is what goes
    // into ImageProduit.
    image.save(&tampon, "JPG", 85);
    return octets;
}

// Makes the database in the child process. It creates one cabinet, number 1 of type 6, and for
// each article n: the reference 10000+n, the picture named photoN, a ConfigMachines row whose
// Etage is n, and slot n at floor (n-1)/36+1 and column (n-1)%36+1, so n = 37 lands on floor 2,
// column 1.
bool preparer(const QString& dossier, int articles)
{
    QString erreur;
    std::unique_ptr<Base> base = Base::ouvrirSqlite(QDir(dossier).filePath(QStringLiteral("EPI.db")), erreur);
    if (!base->estOuverte()) {
        std::fprintf(stderr, "%s\n", qPrintable(erreur));
        return false;
    }
    Transaction transaction(*base);
    if (!executer(*base, QStringLiteral("INSERT INTO Machines (NoMachine, Chargement, Type) VALUES (1, 'CASIER', 6)")))
        return false;
    for (int n = 1; n <= articles; ++n) {
        const int reference = 10000 + n;
        const QString image = QStringLiteral("photo%1").arg(n);
        if (!executer(*base, QStringLiteral("INSERT INTO ArticleEnStock (Reference, CodeArticle, Designation, Image, QteEnStock) VALUES (?, ?, ?, ?, 10)"),
                { reference, n, QStringLiteral("Article %1").arg(n), image })
            || !executer(*base, QStringLiteral("INSERT INTO ConfigMachines (NoMachine, Etage, ReferenceArticle, CodeArticle) VALUES (1, ?, ?, ?)"),
                { n, reference, n })
            || !executer(*base, QStringLiteral("INSERT INTO EmplacementsMachine1 (NoMachine, NoEmpl, Etage, Colonne, Reference) VALUES (1, ?, ?, ?, ?)"),
                { n, (n - 1) / 36 + 1, (n - 1) % 36 + 1, reference })
            || !executer(*base, QStringLiteral("INSERT INTO ImageProduit (RefImage, Picture) VALUES (?, ?)"), { image, photo(n) }))
            return false;
    }
    // The inserts are committed only when every one of them succeeded; an early return skips
    // valider.
    return transaction.valider();
}

struct Mesure
{
    // RSS before the first pass, the largest sample, and the pages and shown thumbnails
    // accumulated over both passes.
    double depart = 0;
    double maximum = 0;
    int pages = 0;
    int vignettes = 0;
};

// Opens the list and pages it to its end, sampling the memory at each page.
void parcourir(Station& station, HorlogeVirtuelle& horloge, DepotImages& images, Mesure& mesure)
{
    FrmTactileHO liste(station, images);
    // The paging runs in a callback scheduled on the virtual clock before liste.executer() is
    // entered. It ends by closing the list.
    horloge.programmer(100, [&] {
        while (true) {
            ++mesure.pages;
            for (int k = 1; k <= FrmTactileHO::EntreesParPage; ++k)
                mesure.vignettes += liste.vignette(k)->isHidden() ? 0 : 1;
            mesure.maximum = std::max(mesure.maximum, memoireResidente());
            // Paging stops when the page's last entry has no designation, meaning the page is not
            // full, or when clicking the next button leaves that last designation unchanged,
            // meaning there is no further page. Every page is counted and sampled before this
            // test.
            if (liste.designation(FrmTactileHO::EntreesParPage)->text().isEmpty())
                break;
            const QString dernier = liste.designation(FrmTactileHO::EntreesParPage)->text();
            liste.boutonSuivant()->click();
            if (liste.designation(FrmTactileHO::EntreesParPage)->text() == dernier)
                break;
        }
        liste.close();
    });
    liste.executer();
}

} // namespace

int main(int argc, char* argv[])
{
    // Set before QApplication is built, so that the widgets run without a display.
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    QApplication application(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Memory of the product list's pictures"));
    parser.addHelpOption();
    const QCommandLineOption articles(QStringLiteral("articles"), QStringLiteral("Articles, each with its picture."), QStringLiteral("N"),
        QStringLiteral("1000"));
    const QCommandLineOption preparation(QStringLiteral("preparer"), QStringLiteral("Only make the database in this folder."),
        QStringLiteral("dossier"));
    parser.addOption(articles);
    parser.addOption(preparation);
    parser.process(application);
    // Anything below 5 is raised to 5, and so is an unreadable --articles value, since it converts
    // to 0.
    const int n = std::max(5, parser.value(articles).toInt());
    if (parser.isSet(preparation))
        return preparer(parser.value(preparation), n) ? 0 : 1;

    QTextStream sortie(stdout);
    QTemporaryDir dossier;
    QElapsedTimer chrono;
    chrono.start();
    // This same executable is re-run with --preparer, so that the QImage drawing and JPEG encoding
    // happen in the child and add nothing to the parent's resident memory.
    if (QProcess::execute(QCoreApplication::applicationFilePath(),
            { QStringLiteral("--preparer"), dossier.path(), QStringLiteral("--articles"), QString::number(n) })
        != 0) {
        std::fprintf(stderr, "preparation failed\n");
        return 1;
    }
    sortie << n << " articles with " << Cote << "x" << Cote << " pictures made in " << chrono.elapsed() / 1000.0 << " s\n";
    // The ini names the base EPI, as the file the child wrote, and declares one machine numbered 1
    // of type 6, matching the cabinet that preparer made.
    QFile ini(dossier.filePath(QStringLiteral("automat.ini")));
    if (!ini.open(QIODevice::WriteOnly))
        return 1;
    ini.write("[Base de donn\xe9"
              "e]\r\nNom=EPI\r\nMoteur=SQLITE\r\n[Machine]\r\nNbMachine=1\r\nNumero Machine=1\r\n[Type]\r\nMachine1=6\r\n");
    ini.close();

    HorlogeVirtuelle horloge(QDateTime(QDate(2026, 3, 2), QTime(10, 0)));
    Afficheur afficheur;
    Station station(dossier.path(), horloge, afficheur);
    station.parametres = LecteurParametres::lire(station.cheminIni(), &station.journal());
    QString erreur;
    std::unique_ptr<Base> base = Base::ouvrirSqlite(Base::fichierSqlite(station), erreur);
    if (!base->estOuverte()) {
        std::fprintf(stderr, "%s\n", qPrintable(erreur));
        return 1;
    }
    station.setBase(base.get());
    // Both passes share this one DepotImages, as the station's one picture store.
    DepotImages images(station);
    Mesure mesure;
    mesure.depart = memoireResidente();
    chrono.restart();
    // Two openings in a row; mesure accumulates across them.
    for (int tour = 1; tour <= 2; ++tour)
        parcourir(station, horloge, images, mesure);
    sortie << "paged twice: " << mesure.pages << " pages, " << mesure.vignettes << " pictures shown in " << chrono.elapsed() / 1000.0
           << " s\n";
    sortie << "resident memory: " << qRound(mesure.depart) << " MB before, " << qRound(mesure.maximum) << " MB at most ("
           << (mesure.maximum < 80 ? "under" : "OVER") << " the 80 MB target)\n";
    // Success needs the largest sample under 80 MB and exactly one shown thumbnail per article per
    // pass: 1 000 articles must give 2 000.
    return mesure.maximum < 80 && mesure.vignettes == 2 * n ? 0 : 1;
}
