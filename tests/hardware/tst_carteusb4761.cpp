/*
 * Tests the card driver wrapper against a simulated driver library placed in a temporary station
 * folder. Each case builds a Colonne. It installs that library, writes optional simulator settings
 * and an initial output file, then joins a virtual clock, a display and a station to a fresh card
 * object. A case usually calls InitUSB_4761 first, then writes or resets outputs. It checks three
 * traces left in the folder: the output file, the error journal and the library's call log.
 * Settings under [adsapi] shape what the simulated module reports, and an entry under [Echecs]
 * makes the named driver call return the given code.
 */
#include "support/BibliothequeSimulee.h"
#include "support/DossierStation.h"

#include "core/Afficheur.h"
#include "core/HorlogeVirtuelle.h"
#include "core/Station.h"
#include "hardware/CarteUSB4761Adsapi.h"

#include <QTest>

#include <memory>

namespace {

// Shared starting instant for every virtual clock here, so no run depends on the real time.
const QDateTime Depart { QDate(2026, 3, 2), QTime(10, 0, 0) };

// A station folder with the simulated module and, optionally, its settings
// and output state.
struct Colonne
{
    // Members are built in declaration order before this body runs, so the station already holds
    // the folder path. The card is made last, after the library and every file are in place. An
    // empty argument leaves that file unwritten.
    explicit Colonne(const QString& simulateurIni = {}, const QByteArray& sorties = {})
    {
        // The result is kept in installe for the first case to assert.
        installe = installerBibliothequeSimulee(dossier, QStringLiteral("libadsapi.so"));
        dossier.creerJournal();
        if (!simulateurIni.isEmpty())
            dossier.ecrireTexte(QStringLiteral("simulateur.ini"), simulateurIni);
        // The output file is one line of characters; the CR LF added here is trimmed again by
        // sorties(), so tests compare the bare bits.
        if (!sorties.isEmpty())
            dossier.ecrire(QStringLiteral("casiers.txt"), sorties + "\r\n");
        carte = std::make_unique<CarteUSB4761Adsapi>(station);
    }

    QByteArray sorties() const { return dossier.lire(QStringLiteral("casiers.txt")).trimmed(); }

    // Each journal error row becomes its second and third fields joined by "|", for example
    // "InitUSB_4761|Please install a device first! ". Every row is expected to hold at least three
    // fields.
    QStringList erreurs() const
    {
        QStringList lignes;
        for (const QStringList& ligne : dossier.erreursJournal())
            lignes.append(ligne[1] + QLatin1Char('|') + ligne[2]);
        return lignes;
    }

    // Substring search in the simulated library's call log, read as Latin-1, used to prove that a
    // driver call was or was not made.
    bool journalContient(const QString& appel) const
    {
        return QString::fromLatin1(dossier.lire(QStringLiteral("adsapi.log"))).contains(appel);
    }

    DossierStation dossier;
    bool installe = false;
    HorlogeVirtuelle horloge { Depart };
    Afficheur afficheur;
    Station station { dossier.dossier(), horloge, afficheur };
    // Held by pointer so the constructor can build it once the folder is ready.
    std::unique_ptr<CarteUSB4761Adsapi> carte;
};

// Builds simulator settings that list device names: {"A","B"} gives
// "[adsapi]\nPeripheriques=A,B\n".
QString liste(const QStringList& noms)
{
    return QStringLiteral("[adsapi]\nPeripheriques=") + noms.join(QLatin1Char(',')) + QLatin1Char('\n');
}

} // namespace

class TestCarteUSB4761 : public QObject
{
    Q_OBJECT

private slots:
    // Cleared once before any case, so the variable cannot come from the shell that runs the
    // tests.
    void initTestCase() { qunsetenv("VOVIZUDE_DOSSIER"); }

    void ouvertureLitLesDeuxProprietes()
    {
        Colonne colonne;
        QVERIFY(colonne.installe);
        // Zero means the module opened; a failed open returns 1 in the cases below. Without
        // settings, the simulated module reports 1 and 8 for the two properties.
        QCOMPARE(colonne.carte->InitUSB_4761(), 0);
        QVERIFY(colonne.carte->poignee() != 0);
        QCOMPARE(colonne.carte->propriete15492(), 1);
        QCOMPARE(colonne.carte->propriete18440(), 8);
        QVERIFY(colonne.erreurs().isEmpty());
    }

    void ecritureDUneSortie_data()
    {
        QTest::addColumn<QByteArray>("avant");
        QTest::addColumn<int>("bit");
        QTest::addColumn<int>("valeur");
        QTest::addColumn<QByteArray>("apres");
        // Bit 0 is the rightmost character. Writing 0 to bit 2 of "00000001" sets the third
        // character from the right, giving "00000101". A value of 0 sets the bit, and any other
        // value clears it.
        QTest::newRow("ouvrir le casier 3") << QByteArray("00000001") << 2 << 0 << QByteArray("00000101");
        QTest::newRow("refermer le casier 3") << QByteArray("00000101") << 2 << 1 << QByteArray("00000001");
        QTest::newRow("casier 1: sortie 0") << QByteArray("00000000") << 0 << 0 << QByteArray("00000001");
        QTest::newRow("casier 8: sortie 7") << QByteArray("00000000") << 7 << 0 << QByteArray("10000000");
        QTest::newRow("toute valeur non nulle ferme") << QByteArray("11111111") << 7 << 5 << QByteArray("01111111");
        // Setting a bit that is already set leaves the string unchanged.
        QTest::newRow("deja ouvert") << QByteArray("00000100") << 2 << 0 << QByteArray("00000100");
    }

    void ecritureDUneSortie()
    {
        QFETCH(QByteArray, avant);
        QFETCH(int, bit);
        QFETCH(int, valeur);
        QFETCH(QByteArray, apres);
        // The starting state is written first, so the write must keep the other seven bits as they
        // were.
        Colonne colonne({}, avant);
        QCOMPARE(colonne.carte->InitUSB_4761(), 0);

        colonne.carte->WriteSortieUSB4761(bit, valeur);

        QCOMPARE(colonne.sorties(), apres);
        QVERIFY(colonne.erreurs().isEmpty());
    }

    void choixDuModule_data()
    {
        QTest::addColumn<QStringList>("noms");
        QTest::addColumn<int>("numero");
        QStringList onzeAutres;
        // Eleven other device names, used to place the wanted module at index 10 or 11 of the
        // list.
        for (int i = 0; i < 11; ++i)
            onzeAutres.append(QStringLiteral("PCI-1750 BoardID=%1").arg(i));
        QTest::newRow("seul") << QStringList { "USB-4761 BoardID=0" } << 0;
        // With two matching names, the first in list order (index 1) is opened.
        QTest::newRow("deux modules: le premier liste") << QStringList { "PCI-1711", "USB-4761 A", "USB-4761 B" } << 1;
        QTest::newRow("a l'indice 10: trouve") << (onzeAutres.mid(0, 10) << "USB-4761") << 10;
        // Only indices 0 to 10 are searched, so a module listed twelfth is not found. A numero of
        // -1 marks an expected failure.
        QTest::newRow("a l'indice 11: ignore") << (onzeAutres << "USB-4761") << -1;
        QTest::newRow("aucun") << QStringList { "PCI-1750", "PCI-1711" } << -1;
    }

    void choixDuModule()
    {
        QFETCH(QStringList, noms);
        QFETCH(int, numero);
        Colonne colonne(liste(noms));

        const int resultat = colonne.carte->InitUSB_4761();

        // On failure, no open call is made, the handle stays 0 and exactly one error is journaled.
        if (numero < 0) {
            QCOMPARE(resultat, 1);
            QCOMPARE(colonne.carte->poignee(), 0);
            QVERIFY(!colonne.journalContient(QStringLiteral("DRV_DeviceOpen")));
            QCOMPARE(colonne.erreurs().size(), 1);
            return;
        }
        QCOMPARE(resultat, 0);
        // The log line carries the list index passed to the open call and its result 0.
        QVERIFY(colonne.journalContient(QStringLiteral("DRV_DeviceOpen(%1) = 0").arg(numero)));
    }

    void nombreDePeripheriquesRefuse_data()
    {
        QTest::addColumn<QString>("reglages");
        QTest::addColumn<QString>("erreur");
        // A count of 256 is refused; the message keeps its trailing space.
        QTest::newRow("256") << QStringLiteral("[adsapi]\nNombrePeripheriques=256\n")
                             << QStringLiteral("InitUSB_4761|Too many devices to run the program! ");
        // An empty list means zero devices.
        QTest::newRow("aucun") << QStringLiteral("[adsapi]\nPeripheriques=\n")
                               << QStringLiteral("InitUSB_4761|Please install a device first! ");
    }

    void nombreDePeripheriquesRefuse()
    {
        QFETCH(QString, reglages);
        QFETCH(QString, erreur);
        Colonne colonne(reglages);
        QCOMPARE(colonne.carte->InitUSB_4761(), 1);
        QCOMPARE(colonne.erreurs(), QStringList { erreur });
    }

    void echecsDuPilote_data()
    {
        QTest::addColumn<QString>("point");
        QTest::newRow("nombre") << QStringLiteral("DRV_DeviceGetNumOfList");
        QTest::newRow("liste") << QStringLiteral("DRV_DeviceGetList");
        QTest::newRow("ouverture") << QStringLiteral("DRV_DeviceOpen");
    }

    void echecsDuPilote()
    {
        QFETCH(QString, point);
        // Each row makes one opening step return 9, showing that any of the three aborts
        // InitUSB_4761 with 1 and leaves no handle.
        Colonne colonne(QStringLiteral("[Echecs]\n%1=9\n").arg(point));
        QCOMPARE(colonne.carte->InitUSB_4761(), 1);
        QCOMPARE(colonne.carte->poignee(), 0);
    }

    void proprietes_data()
    {
        QTest::addColumn<QString>("reglages");
        QTest::addColumn<int>("p15492");
        QTest::addColumn<int>("p18440");
        QTest::addColumn<QByteArray>("apres");
        // A negative first property reads back as 0, yet writing still works.
        QTest::newRow("15492 negative: 0, ecriture permise")
            << QStringLiteral("[adsapi]\nPropriete15492=-4\n") << 0 << 8 << QByteArray("00000001");
        // The second property must be at least 1 for a write to happen. Zero or a negative value
        // blocks it and journals an error with an empty detail.
        QTest::newRow("18440 nulle: ecriture refusee")
            << QStringLiteral("[adsapi]\nPropriete18440=0\n") << 1 << 0 << QByteArray("00000000");
        QTest::newRow("18440 negative: ecriture refusee")
            << QStringLiteral("[adsapi]\nPropriete18440=-3\n") << 1 << 0 << QByteArray("00000000");
        // When the property read fails, both properties read 0, so writes are refused too.
        QTest::newRow("lecture en echec: 0, ecriture refusee")
            << QStringLiteral("[Echecs]\nDRV_DeviceGetProperty=6\n") << 0 << 0 << QByteArray("00000000");
    }

    void proprietes()
    {
        QFETCH(QString, reglages);
        QFETCH(int, p15492);
        QFETCH(int, p18440);
        QFETCH(QByteArray, apres);
        Colonne colonne(reglages, "00000000");
        QCOMPARE(colonne.carte->InitUSB_4761(), 0);
        QCOMPARE(colonne.carte->propriete15492(), p15492);
        QCOMPARE(colonne.carte->propriete18440(), p18440);

        // Writing 0 to bit 0 of "00000000" gives "00000001" when the write is allowed, and leaves
        // the file unchanged when it is not.
        colonne.carte->WriteSortieUSB4761(0, 0);

        QCOMPARE(colonne.sorties(), apres);
        // Below 1, exactly one empty-detail write error is expected; otherwise none.
        const QStringList attendues = p18440 < 1 ? QStringList { QStringLiteral("WriteSortieUSB4761|") } : QStringList {};
        QCOMPARE(colonne.erreurs(), attendues);
    }

    // Start-up locks every locker a crash may have left unlocked.
    void miseAuRepos_data()
    {
        QTest::addColumn<QString>("reglages");
        QTest::addColumn<bool>("ouvrir");
        QTest::addColumn<int>("resultat");
        QTest::addColumn<QByteArray>("apres");
        QTest::addColumn<QString>("erreur");
        // Starting from "00100101", a successful reset writes all zeros and returns 0.
        QTest::newRow("casiers laisses ouverts") << "" << true << 0 << QByteArray("00000000") << "";
        // A refused write returns the driver's code, leaves the outputs as they were and journals
        // that code.
        QTest::newRow("ecriture refusee") << "[Echecs]\nAdxDioWriteDoPorts=7\n"
                                          << true << 7 << QByteArray("00100101")
                                          << "InitUSB_4761|casiers non verrouillés : code 7";
        // Without a prior InitUSB_4761, the reset returns -1 and changes nothing.
        QTest::newRow("module non ouvert") << "" << false << -1 << QByteArray("00100101")
                                           << "InitUSB_4761|module USB-4761 non ouvert : casiers non verrouillés";
    }

    void miseAuRepos()
    {
        QFETCH(QString, reglages);
        QFETCH(bool, ouvrir);
        QFETCH(int, resultat);
        QFETCH(QByteArray, apres);
        QFETCH(QString, erreur);
        Colonne colonne(reglages, "00100101");
        // Only rows that expect an open module call InitUSB_4761 first.
        if (ouvrir)
            QCOMPARE(colonne.carte->InitUSB_4761(), 0);
        QCOMPARE(colonne.carte->mettreAuRepos(), resultat);
        QCOMPARE(colonne.sorties(), apres);
        QCOMPARE(colonne.erreurs(), erreur.isEmpty() ? QStringList() : QStringList { erreur });
    }

    void ecritureSansModuleOuvertEstJournalisee()
    {
        Colonne colonne({}, "00000000");
        // Writing before any open returns -1 and journals an error with an empty detail.
        QCOMPARE(colonne.carte->WriteSortieUSB4761(0, 0), -1);
        QCOMPARE(colonne.sorties(), QByteArray("00000000"));
        QCOMPARE(colonne.erreurs(), QStringList { QStringLiteral("WriteSortieUSB4761|") });
    }

    void erreurDEcritureJournaliseeAvecSonCode()
    {
        Colonne colonne(QStringLiteral("[Echecs]\nAdxDioWriteDoPorts=7\n"), "00000001");
        QCOMPARE(colonne.carte->InitUSB_4761(), 0);
        // A driver failure code is both returned and journaled after the function name.
        QCOMPARE(colonne.carte->WriteSortieUSB4761(2, 0), 7);
        QCOMPARE(colonne.sorties(), QByteArray("00000001"));
        QCOMPARE(colonne.erreurs(), QStringList { QStringLiteral("WriteSortieUSB4761|7") });
    }

    // Without the current state the write would switch the other lockers:
    // nothing is written.
    void etatIllisibleRienNEstEcrit()
    {
        Colonne colonne(QStringLiteral("[Echecs]\nAdxDioGetCurrentDoPortsState=5\n"), "00000001");
        QCOMPARE(colonne.carte->InitUSB_4761(), 0);
        QCOMPARE(colonne.carte->WriteSortieUSB4761(2, 0), 5);
        QCOMPARE(colonne.sorties(), QByteArray("00000001"));
        // The write call is absent from the log, so the failed state read stopped the operation
        // before any write.
        QVERIFY(!colonne.journalContient(QStringLiteral("AdxDioWriteDoPorts")));
        QCOMPARE(colonne.erreurs(), QStringList { QStringLiteral("WriteSortieUSB4761|5") });
    }

    void sortieHorsLimitesRefusee()
    {
        Colonne colonne({}, "00000000");
        QCOMPARE(colonne.carte->InitUSB_4761(), 0);
        // Valid output indices are 0 to 7; 8 and -1 each return -1 and journal one error.
        QCOMPARE(colonne.carte->WriteSortieUSB4761(8, 0), -1);
        QCOMPARE(colonne.carte->WriteSortieUSB4761(-1, 0), -1);
        QCOMPARE(colonne.sorties(), QByteArray("00000000"));
        QCOMPARE(colonne.erreurs().size(), 2);
    }

    void reouvertureFermeDAbordLeModule()
    {
        Colonne colonne;
        QCOMPARE(colonne.carte->InitUSB_4761(), 0);
        QCOMPARE(colonne.carte->InitUSB_4761(), 0);
        // The second open first closes the handle of the first, as the call log shows.
        QVERIFY(colonne.journalContient(QStringLiteral("DRV_DeviceClose")));
    }

    void fermetureLibereLaPoignee()
    {
        Colonne colonne;
        QCOMPARE(colonne.carte->InitUSB_4761(), 0);
        colonne.carte->FermerUSB4761();
        // Closing resets the handle to 0.
        QCOMPARE(colonne.carte->poignee(), 0);
        QVERIFY(colonne.journalContient(QStringLiteral("DRV_DeviceClose")));
    }

    void bibliothequeAbsente()
    {
        // Built by hand without installing the simulated library, so loading it fails.
        DossierStation dossier;
        QVERIFY(dossier.creerJournal());
        HorlogeVirtuelle horloge(Depart);
        Afficheur afficheur;
        Station station(dossier.dossier(), horloge, afficheur);
        CarteUSB4761Adsapi carte(station);

        // The open fails with 1 and the later write is still journaled, which makes two errors;
        // the first names the missing library file.
        QCOMPARE(carte.InitUSB_4761(), 1);
        carte.WriteSortieUSB4761(0, 0);

        const QList<QStringList> erreurs = dossier.erreursJournal();
        QCOMPARE(erreurs.size(), 2);
        QCOMPARE(erreurs[0][1], QStringLiteral("InitUSB_4761"));
        QVERIFY(erreurs[0][2].contains(QLatin1String("libadsapi.so")));
    }
};

QTEST_GUILESS_MAIN(TestCarteUSB4761)
#include "tst_carteusb4761.moc"
