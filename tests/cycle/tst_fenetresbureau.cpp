/*
 * Checks the desktop window lookups against real top-level windows on a private Xvfb display. It
 * covers title search, the single-instance lock refusing while another station's window is up, and
 * a remote host being seen as running from its window title. main starts Xvfb before the
 * QGuiApplication exists and picks the xcb platform when Xvfb runs, offscreen otherwise. The
 * static flag main sets makes init skip every test when there is no display.
 */
#include "support/DossierStation.h"

#include "cycle/InstanceUnique.h"
#include "integration/FenetresBureau.h"
#include "integration/HoteCommandeLinux.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QThread>
#include <QWindow>

#include <memory>

// Runs on a virtual X display of its own (Xvfb), where the station's window
// rules meet real top-level windows. Skipped where Xvfb is not installed.
class TestFenetresBureau : public QObject
{
    Q_OBJECT

public:
    // Set by main before the tests run; false when Xvfb could not be started.
    static inline bool s_affichage = false;

private slots:
    void init()
    {
        if (!s_affichage)
            QSKIP("no X display (Xvfb missing)");
    }

    void titresDesFenetres()
    {
        QWindow fenetre;
        fenetre.setTitle(QStringLiteral("Fenêtre de test ÉPI"));
        fenetre.resize(200, 100);
        fenetre.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fenetre));
        // Window titles reach FenetresBureau asynchronously, so the lookup is polled for up to 3
        // s.
        QVERIFY(QTest::qWaitFor([] { return FenetresBureau::titres().contains(QStringLiteral("Fenêtre de test ÉPI")); }, 3000));
        // titreContient ignores case, so 'de TEST' matches 'de test'.
        QVERIFY(FenetresBureau::titreContient(QStringLiteral("de TEST")));
        QVERIFY(!FenetresBureau::titreContient(QStringLiteral("Vovizude VER")));
    }

    void fenetreDUneAutreStation()
    {
        DossierStation dossier;
        QWindow autreStation;
        autreStation.setTitle(QStringLiteral("Vovizude VER"));
        autreStation.resize(200, 100);
        autreStation.show();
        QVERIFY(QTest::qWaitForWindowExposed(&autreStation));
        QVERIFY(QTest::qWaitFor([] { return FenetresBureau::titreContient(QStringLiteral("vovizude ver")); }, 3000));

        InstanceUnique instance(dossier.dossier());
        // The folder itself is unlocked, yet acquerir fails because a window with the other
        // station's title is up.
        QVERIFY(!instance.acquerir());
        // The lock was given back: once the window is gone the folder is free.
        autreStation.hide();
        autreStation.destroy();
        QVERIFY(QTest::qWaitFor([] { return !FenetresBureau::titreContient(QStringLiteral("Vovizude VER")); }, 3000));
        QVERIFY(instance.acquerir());
    }

    void hoteDejaLanceSelonSaFenetre()
    {
        // The command names a program that is not installed, so estActif can only become true
        // through the window title.
        const HoteCommandeLinux hote(QStringLiteral("hote-absent-de-ce-systeme {hote}"), QString());
        QVERIFY(!hote.estActif());
        QWindow hoteDistant;
        hoteDistant.setTitle(QStringLiteral("PCANYWHERE - hôte en attente"));
        hoteDistant.resize(200, 100);
        hoteDistant.show();
        QVERIFY(QTest::qWaitForWindowExposed(&hoteDistant));
        QVERIFY(QTest::qWaitFor([&] { return hote.estActif(); }, 3000));
    }
};

namespace {

// Starts Xvfb on a free display number; null when it cannot run.
std::unique_ptr<QProcess> demarrerXvfb()
{
    const QString programme = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (programme.isEmpty())
        return nullptr;
    // Display numbers 91 to 119 are tried, and a number whose socket or lock file exists is taken
    // to be in use.
    for (int numero = 91; numero < 120; ++numero) {
        if (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(numero)) || QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(numero)))
            continue;
        auto xvfb = std::make_unique<QProcess>();
        xvfb->setProgram(programme);
        xvfb->setArguments({ QStringLiteral(":%1").arg(numero), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
            QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1024x768x24") });
        xvfb->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        xvfb->setStandardOutputFile(QProcess::nullDevice());
        xvfb->start();
        // A program that will not start at all ends the search instead of trying further numbers.
        if (!xvfb->waitForStarted(3000))
            return nullptr;
        QElapsedTimer attente;
        attente.start();
        const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(numero);
        // Xvfb is ready once its socket appears; the wait stops after 5 s or as soon as the
        // process exits.
        while (!QFileInfo::exists(socket) && attente.elapsed() < 5000 && xvfb->state() == QProcess::Running)
            QThread::msleep(50);
        // Without the socket the next number is tried; the unique_ptr destroys this QProcess, and
        // QProcess kills its process on destruction.
        if (!QFileInfo::exists(socket))
            continue;
        // DISPLAY must be set before QGuiApplication is created, for xcb to connect to this
        // server.
        qputenv("DISPLAY", QByteArray(":") + QByteArray::number(numero));
        return xvfb;
    }
    return nullptr;
}

} // namespace

int main(int argc, char* argv[])
{
    std::unique_ptr<QProcess> xvfb = demarrerXvfb();
    TestFenetresBureau::s_affichage = xvfb != nullptr;
    // offscreen lets QGuiApplication start without a display, so that init can skip the tests.
    qputenv("QT_QPA_PLATFORM", xvfb ? "xcb" : "offscreen");
    int resultat = 0;
    {
        QGuiApplication application(argc, argv);
        TestFenetresBureau test;
        resultat = QTest::qExec(&test, argc, argv);
    }
    if (xvfb) {
        xvfb->terminate();
        xvfb->waitForFinished(3000);
    }
    return resultat;
}

#include "tst_fenetresbureau.moc"
