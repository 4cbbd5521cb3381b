/*
 * Tests BibliothequePlateforme, which loads a named shared library from a given station folder,
 * checks its ABI version and resolves entry points, and puts a readable cause in erreur() when
 * something fails. Each test makes a DossierStation and installs the simulated library, a test
 * variant or nothing. It then calls charger() before resoudre(). The provenance tests turn the
 * static ProvenanceBibliotheques switch off so that file and folder ownership and write bits are
 * checked, and cleanup() turns it back on after each test. Those tests build root-owned trees and
 * are skipped unless run as root.
 */
#include "support/BibliothequeSimulee.h"
#include "support/DossierStation.h"

#include "peripherals/BibliothequePlateforme.h"
#include "peripherals/ProvenanceBibliotheques.h"
#include "peripherals/abi/inpout.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace {

// Maps the nine rwx bits of an octal mode to Qt's owner, group and other flags, and drops any bit
// above 0777, such as the sticky bit 01000. For 0755 the result is ReadOwner, WriteOwner,
// ExeOwner, ReadGroup, ExeGroup, ReadOther and ExeOther.
QFile::Permissions permissions(int mode)
{
    QFile::Permissions resultat;
    const std::pair<int, QFile::Permission> bits[] = { { 0400, QFile::ReadOwner }, { 0200, QFile::WriteOwner },
        { 0100, QFile::ExeOwner }, { 040, QFile::ReadGroup }, { 020, QFile::WriteGroup }, { 010, QFile::ExeGroup },
        { 04, QFile::ReadOther }, { 02, QFile::WriteOther }, { 01, QFile::ExeOther } };
    for (const auto& [bit, permission] : bits) {
        if (mode & bit)
            resultat |= permission;
    }
    return resultat;
}

// The simulator of the parallel port in racine/<sousDossier>, every folder
// on the way 0755.
bool installerSousDossier(const DossierStation& racine, const QString& sousDossier)
{
    // The simulator is copied from the folder named by VOVIZUDE_BIN. QFile::copy fails if the
    // source is missing or if the target already exists, and the function then returns false.
    const QString source = QDir(qEnvironmentVariable("VOVIZUDE_BIN")).filePath(QStringLiteral("libinpout.so"));
    const QString cible = racine.chemin(sousDossier + QStringLiteral("/libinpout.so"));
    if (!QDir().mkpath(racine.chemin(sousDossier)) || !QFile::copy(source, cible))
        return false;
    QString dossier = sousDossier;
    // Walks from the deepest folder upward. For parent/station it sets parent/station, then
    // parent, and stops when QFileInfo("parent").path() gives ".", so racine itself keeps its own
    // mode.
    for (; !dossier.isEmpty() && dossier != QLatin1String("."); dossier = QFileInfo(dossier).path()) {
        if (!QFile::setPermissions(racine.chemin(dossier), permissions(0755)))
            return false;
    }
    // The file gets its mode last. Any earlier failure has already returned false and may leave
    // the tree partly set.
    return QFile::setPermissions(cible, permissions(0755));
}

} // namespace

class TestBibliothequePlateforme : public QObject
{
    Q_OBJECT

private slots:
    // Every test runs with VOVIZUDE_DOSSIER unset, whatever the calling environment holds.
    void initTestCase() { qunsetenv("VOVIZUDE_DOSSIER"); }

    void chargeDepuisLeDossierDeLaStationEtResoutUnPointDEntree()
    {
        DossierStation dossier;
        QVERIFY(installerBibliothequeSimulee(dossier, QStringLiteral("libinpout.so")));
        BibliothequePlateforme bibliotheque(dossier.dossier(), QStringLiteral("libinpout.so"), INPOUT_ABI_VERSION);

        QVERIFY2(bibliotheque.charger(), qPrintable(bibliotheque.erreur()));
        // decltype(&::Out32) takes the pointer type declared in the ABI header, so resoudre() is
        // asked for exactly that signature.
        decltype(&::Out32) out32 = nullptr;
        QVERIFY(bibliotheque.resoudre("Out32", out32));
        // 888 is 0x0378 and 65 is 0x41. The expected lcd.bin content below holds the port low byte
        // first, then the value written.
        out32(888, 65);

        QCOMPARE(dossier.lire(QStringLiteral("lcd.bin")), QByteArray("\x78\x03\x41", 3));
    }

    void bibliothequeAbsenteNommeLeCheminCherche()
    {
        DossierStation dossier;
        BibliothequePlateforme bibliotheque(dossier.dossier(), QStringLiteral("libgrafcet.so"), INPOUT_ABI_VERSION);

        // Nothing is installed, so charger() fails, and the error must name the full path that was
        // looked for, not only the file name.
        QVERIFY(!bibliotheque.charger());
        QVERIFY(!bibliotheque.estChargee());
        QVERIFY2(bibliotheque.erreur().contains(dossier.chemin(QStringLiteral("libgrafcet.so"))),
            qPrintable(bibliotheque.erreur()));
        // resoudre() on a library that never loaded still returns false and replaces erreur() with
        // a message naming the symbol.
        int (*fonction)() = nullptr;
        QVERIFY(!bibliotheque.resoudre("InitMoteur", fonction));
        QVERIFY(bibliotheque.erreur().contains(QLatin1String("InitMoteur")));
    }

    // The station's own copy only: a library of the same name elsewhere on
    // the system never stands in for the device.
    void neChercheQueDansLeDossierDeLaStation()
    {
        DossierStation dossier;
        // libc.so.6 can be found through the loader's usual search path but is absent from the
        // empty station folder, so success here would mean the search went outside it.
        BibliothequePlateforme bibliotheque(dossier.dossier(), QStringLiteral("libc.so.6"), INPOUT_ABI_VERSION);
        QVERIFY(!bibliotheque.charger());
    }

    void pointDEntreeAbsentNommeSymboleBibliothequeEtCauseDuChargeur()
    {
        DossierStation dossier;
        QVERIFY(installerBibliothequeSimulee(dossier, QStringLiteral("libinpout.so")));
        BibliothequePlateforme bibliotheque(dossier.dossier(), QStringLiteral("libinpout.so"), INPOUT_ABI_VERSION);
        QVERIFY(bibliotheque.charger());

        // InitMoteur is not exported by the simulator. The out-parameter must stay null, and the
        // error must carry the symbol, the loaded path and the dynamic loader's own wording.
        int (*fonction)() = nullptr;
        QVERIFY(!bibliotheque.resoudre("InitMoteur", fonction));
        QVERIFY(fonction == nullptr);
        const QString erreur = bibliotheque.erreur();
        QVERIFY2(erreur.contains(QLatin1String("InitMoteur")), qPrintable(erreur));
        QVERIFY2(erreur.contains(bibliotheque.chemin()), qPrintable(erreur));
        QVERIFY2(erreur.contains(QLatin1String("undefined symbol")), qPrintable(erreur));
    }

    // A library built for another ABI version, or exporting none, is
    // unloaded before anything is resolved: its Out32 aborts if called.
    void versionDInterfaceDifferenteRefusee_data()
    {
        // source is the test library copied in under the name libinpout.so. trouvee is the version
        // the error should report, empty when the library exports none.
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("trouvee");

        // One version below INPOUT_ABI_VERSION and one above: any mismatch is refused, not only
        // older libraries.
        QTest::newRow("version precedente") << "libinpout_version_precedente.so" << QString::number(INPOUT_ABI_VERSION - 1);
        QTest::newRow("version suivante") << "libinpout_version_suivante.so" << QString::number(INPOUT_ABI_VERSION + 1);
        QTest::newRow("sans version") << "libinpout_sans_version.so" << QString();
    }

    void versionDInterfaceDifferenteRefusee()
    {
        QFETCH(QString, source);
        QFETCH(QString, trouvee);
        DossierStation dossier;
        QVERIFY(installerBibliothequeDeTest(dossier, source, QStringLiteral("libinpout.so")));
        BibliothequePlateforme bibliotheque(dossier.dossier(), QStringLiteral("libinpout.so"), INPOUT_ABI_VERSION);

        QVERIFY(!bibliotheque.charger());
        QVERIFY(!bibliotheque.estChargee());
        const QString erreur = bibliotheque.erreur();
        QVERIFY2(erreur.contains(dossier.chemin(QStringLiteral("libinpout.so"))), qPrintable(erreur));
        QVERIFY2(erreur.contains(QStringLiteral("attendue %1").arg(INPOUT_ABI_VERSION)), qPrintable(erreur));
        // With a version found, its number is matched with a trailing space, so 1 cannot match
        // inside 10. With none found, the error must name the symbol vovizude_version_abi instead.
        if (!trouvee.isEmpty())
            QVERIFY2(erreur.contains(QStringLiteral("Version d'interface %1 ").arg(trouvee)), qPrintable(erreur));
        else
            QVERIFY2(erreur.contains(QLatin1String("vovizude_version_abi")), qPrintable(erreur));

        decltype(&::Out32) out32 = nullptr;
        QVERIFY(!bibliotheque.resoudre("Out32", out32));
        // A second charger() is refused again, so the refusal does not wear off after the first
        // attempt.
        QVERIFY(!bibliotheque.charger());
    }

    // The check of an installed station, which the test folders lift.
    void cleanup() { ProvenanceBibliotheques::accepterDossiersModifiables(true); }

    // A library that an account other than root could replace is refused
    // before it is loaded, naming the path that could be changed. The
    // library sits in racine/parent/station/.
    void modifiableParUnAutreCompteRefusee_data()
    {
        // modifie is the path under racine that gets mode. autreCompte also gives that path to
        // another owner.
        QTest::addColumn<QString>("modifie");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("autreCompte");
        // 0770 and 0757 open the station folder to the group and to others, 0775 lets the group
        // write the file, and 0777 opens the parent. The last two rows keep 0755 but change the
        // owner.
        QTest::newRow("dossier modifiable par le groupe") << "parent/station" << 0770 << false;
        QTest::newRow("dossier modifiable par tous") << "parent/station" << 0757 << false;
        QTest::newRow("fichier modifiable par le groupe") << "parent/station/libinpout.so" << 0775 << false;
        QTest::newRow("dossier parent modifiable par tous") << "parent" << 0777 << false;
        QTest::newRow("dossier d'un autre compte") << "parent/station" << 0755 << true;
        QTest::newRow("fichier d'un autre compte") << "parent/station/libinpout.so" << 0755 << true;
    }

    void modifiableParUnAutreCompteRefusee()
    {
        QFETCH(QString, modifie);
        QFETCH(int, mode);
        QFETCH(bool, autreCompte);
        // Setting up root-owned files and changing their owner needs effective uid 0. As any other
        // user the test is skipped.
        if (::geteuid() != 0)
            QSKIP("root-owned installs are made by root");
        DossierStation racine;
        QVERIFY(installerSousDossier(racine, QStringLiteral("parent/station")));
        const QString chemin = racine.chemin(modifie);
        // Only the tested path loses its 0755; everything else stays as installerSousDossier left
        // it.
        QVERIFY(QFile::setPermissions(chemin, permissions(mode)));
        // Hands the path to uid and gid 65534, which are not root.
        if (autreCompte)
            QCOMPARE(::chown(QFile::encodeName(chemin).constData(), 65534, 65534), 0);
        // Turns the provenance check on for this test; cleanup() turns it off again afterwards.
        ProvenanceBibliotheques::accepterDossiersModifiables(false);
        BibliothequePlateforme bibliotheque(racine.chemin(QStringLiteral("parent/station")), QStringLiteral("libinpout.so"),
            INPOUT_ABI_VERSION);

        QVERIFY(!bibliotheque.charger());
        QVERIFY(!bibliotheque.estChargee());
        const QString erreur = bibliotheque.erreur();
        // The error starts with the canonical form of the path that could be changed, followed by
        // a space, and points to the --bibliotheques option.
        QVERIFY2(erreur.startsWith(QStringLiteral("Bibliothèque refusée: %1 ").arg(QFileInfo(chemin).canonicalFilePath())),
            qPrintable(erreur));
        QVERIFY2(erreur.contains(QLatin1String("--bibliotheques")), qPrintable(erreur));
    }

    // The file and its folders root's alone, or a sticky folder such as /tmp
    // on the way: loaded.
    void installationDeRootChargee_data()
    {
        // 0755 leaves every folder writable by root alone. 01777 makes parent writable by all but
        // sticky.
        QTest::addColumn<int>("modeParent");
        QTest::newRow("dossiers de root") << 0755;
        QTest::newRow("dossier collant modifiable par tous") << 01777;
    }

    void installationDeRootChargee()
    {
        QFETCH(int, modeParent);
        if (::geteuid() != 0)
            QSKIP("root-owned installs are made by root");
        DossierStation racine;
        QVERIFY(installerSousDossier(racine, QStringLiteral("parent/station")));
        // chmod is used rather than QFile::setPermissions because permissions() keeps only the
        // 0777 bits and would lose the sticky bit of 01777.
        QCOMPARE(::chmod(QFile::encodeName(racine.chemin(QStringLiteral("parent"))).constData(), mode_t(modeParent)), 0);
        ProvenanceBibliotheques::accepterDossiersModifiables(false);
        BibliothequePlateforme bibliotheque(racine.chemin(QStringLiteral("parent/station")), QStringLiteral("libinpout.so"),
            INPOUT_ABI_VERSION);

        QVERIFY2(bibliotheque.charger(), qPrintable(bibliotheque.erreur()));
        // cheminModifiable() gives an empty string for the accepted library, agreeing with what
        // charger() decided.
        QVERIFY(ProvenanceBibliotheques::cheminModifiable(racine.chemin(QStringLiteral("parent/station/libinpout.so"))).isEmpty());
    }

    // A link in a root folder to a library elsewhere: the folder of the
    // library itself is judged, and the path loaded is the one judged.
    void lienVersUnDossierModifiableRefuse()
    {
        if (::geteuid() != 0)
            QSKIP("root-owned installs are made by root");
        DossierStation racine;
        QVERIFY(installerSousDossier(racine, QStringLiteral("ailleurs")));
        // Only ailleurs, the folder holding the real file, is opened to all.
        QVERIFY(QFile::setPermissions(racine.chemin(QStringLiteral("ailleurs")), permissions(0777)));
        QVERIFY(QDir().mkpath(racine.chemin(QStringLiteral("station"))));
        // QFile::link makes a symbolic link, so station/libinpout.so resolves into ailleurs.
        QVERIFY(QFile::link(racine.chemin(QStringLiteral("ailleurs/libinpout.so")), racine.chemin(QStringLiteral("station/libinpout.so"))));
        ProvenanceBibliotheques::accepterDossiersModifiables(false);
        BibliothequePlateforme bibliotheque(racine.chemin(QStringLiteral("station")), QStringLiteral("libinpout.so"), INPOUT_ABI_VERSION);

        QVERIFY(!bibliotheque.charger());
        // The trailing space makes sure the ailleurs folder itself is the path named, not some
        // longer path that starts with it.
        QVERIFY2(bibliotheque.erreur().contains(QFileInfo(racine.chemin(QStringLiteral("ailleurs"))).canonicalFilePath() + QLatin1Char(' ')),
            qPrintable(bibliotheque.erreur()));
    }

    // A folder of the running account, as the station folder is for the
    // service account: refused unless that account is root, whose own
    // folders are root-owned installs.
    void dossierDuCompteCourantRefuseSaufRoot()
    {
        // The station folder belongs to whoever runs the test. charger() must succeed exactly when
        // that is root, and otherwise erreur() must start with the refusal text.
        DossierStation dossier;
        QVERIFY(installerBibliothequeSimulee(dossier, QStringLiteral("libinpout.so")));
        ProvenanceBibliotheques::accepterDossiersModifiables(false);
        BibliothequePlateforme bibliotheque(dossier.dossier(), QStringLiteral("libinpout.so"), INPOUT_ABI_VERSION);

        const bool root = ::geteuid() == 0;
        QCOMPARE(bibliotheque.charger(), root);
        QCOMPARE(bibliotheque.erreur().startsWith(QStringLiteral("Bibliothèque refusée")), !root);
    }

    void fichierQuiNEstPasUneBibliothequeDonneLaCauseDuChargeur()
    {
        DossierStation dossier;
        // 4096 bytes of 'x' give a file with the right name that the loader cannot parse. Its
        // complaint, which mentions ELF, must reach erreur() together with the file name.
        QVERIFY(dossier.ecrire(QStringLiteral("libgrafcet.so"), QByteArray(4096, 'x')));
        BibliothequePlateforme bibliotheque(dossier.dossier(), QStringLiteral("libgrafcet.so"), INPOUT_ABI_VERSION);

        QVERIFY(!bibliotheque.charger());
        QVERIFY2(bibliotheque.erreur().contains(QLatin1String("libgrafcet.so")), qPrintable(bibliotheque.erreur()));
        QVERIFY2(bibliotheque.erreur().contains(QLatin1String("ELF")), qPrintable(bibliotheque.erreur()));
    }
};

QTEST_GUILESS_MAIN(TestBibliothequePlateforme)
#include "tst_bibliothequeplateforme.moc"
