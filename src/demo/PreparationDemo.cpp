#include "demo/PreparationDemo.h"

#include "core/FnVeradav.h"
#include "demo/DemoTactile.h"
#include "demo/DonneesDemo.h"
#include "demo/PresentateurBadges.h"

#include <QDir>
#include <QFile>

namespace {

constexpr int EmployeConnu = 1;
constexpr int EmployeAutreArmoire = 9;
constexpr int Visiteur = 10;
const QString BadgeNouveau = QStringLiteral("0400000042");

QString oui(bool valeur)
{
    return valeur ? QStringLiteral("OUI") : QStringLiteral("NON");
}

} // namespace

const QStringList& PreparationDemo::bibliotheques()
{
    static const QStringList noms { QStringLiteral("libgrafcet.so"), QStringLiteral("libinpout.so"), QStringLiteral("libadsapi.so"),
        QStringLiteral("libarcpci.so") };
    return noms;
}

bool PreparationDemo::preparer(const QString& dossier, const QString& dossierProgramme, const PresentateurBadges& presentateur,
    QString& erreur, bool tactile)
{
    const QDir station(dossier);
    for (const QString& nom : bibliotheques()) {
        const QString source = QDir(dossierProgramme).filePath(nom);
        const QString cible = station.filePath(nom);
        // A fresh copy each run, so the demo always drives the simulator of this build.
        QFile::remove(cible);
        if (!QFile::copy(source, cible)) {
            erreur = QStringLiteral("cannot copy the simulator %1 into %2").arg(source, dossier);
            return false;
        }
    }
    if (!presentateur.estOuvert()) {
        erreur = QStringLiteral("no pseudo-terminal for the badge reader: %1").arg(presentateur.erreur());
        return false;
    }
    const QString ini = station.filePath(QStringLiteral("automat.ini"));
    const bool ecrit = FnVeradav::EcrireIniString(ini, QStringLiteral("PortCom"), QStringLiteral("COM1"), presentateur.peripherique())
        && FnVeradav::EcrireIniString(ini, QStringLiteral("PortCom"), QStringLiteral("PortLecteurBadge"), QStringLiteral("1"))
        && FnVeradav::EcrireIniString(ini, QStringLiteral("Badge"), QStringLiteral("TypeLecteurBadge"), QStringLiteral("1"))
        && FnVeradav::EcrireIniString(ini, QStringLiteral("Badge"), QStringLiteral("Initialisation"), QStringLiteral("OUI"))
        && FnVeradav::EcrireIniString(ini, QStringLiteral("Machine"), QStringLiteral("EcranTactile"), oui(tactile))
        && FnVeradav::EcrireIniString(ini, QStringLiteral("Machine"), QStringLiteral("ListeProduitDefilante"), oui(tactile));
    if (!ecrit) {
        erreur = QStringLiteral("cannot write %1").arg(ini);
        return false;
    }
    if (tactile && !DemoTactile::preparer(dossier, erreur))
        return false;
    QFile::remove(station.filePath(QStringLiteral("lcd.bin")));
    return true;
}

QList<PanneauSimulateur::Badge> PreparationDemo::badges()
{
    return {
        { QStringLiteral("Employé connu"), DonneesDemo::badge(EmployeConnu) },
        { QStringLiteral("Employé sans accès à cette armoire"), DonneesDemo::badge(EmployeAutreArmoire) },
        { QStringLiteral("Nouveau badge (enrôlement)"), BadgeNouveau },
        { QStringLiteral("Badge de maintenance"), QString::fromLatin1(DonneesDemo::BadgeMaintenance) },
        { QStringLiteral("Visiteur (quota)"), DonneesDemo::badge(Visiteur) },
    };
}
