/*
 * Prepares a station folder for a demo run and gives the demo badges for each reader type.
 * preparer copies the simulator libraries, writes the reader and screen settings into automat.ini,
 * and clears the LCD and tag files. badges feeds the panel's buttons, and attribuerBadges writes
 * the matching numbers into the station's database. Both read one fixed-order table of five values
 * per reader type, so a button and the user holding that badge agree.
 */
#include "demo/PreparationDemo.h"

#include "core/FnVeradav.h"
#include "core/Station.h"
#include "data/Base.h"
#include "demo/DemoTactile.h"
#include "demo/DonneesDemo.h"
#include "demo/LecteurDemo.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>

#include <array>

namespace {

// Employee numbers of the demo data. attribuerBadges turns them into MatriculeSalarie 20000 + n,
// that is 20001, 20009 and 20010.
constexpr int EmployeConnu = 1;
constexpr int EmployeAutreArmoire = 9;
constexpr int Visiteur = 10;
// The new badge on the default readers; attribuerBadges gives index 2 to no user.
const QString BadgeNouveau = QStringLiteral("0400000042");

// What each reader gives for the demo badges: known employee, other
// cabinet's employee, new badge, maintenance, visitor.
using Numeros = std::array<QString, 5>;

// badges and attribuerBadges both index this array by position, so the order of its five entries
// must stay as it is.
Numeros numeros(TypeLecteur type)
{
    const QString maintenance = QString::fromLatin1(DonneesDemo::BadgeMaintenance);
    switch (type) {
    case TypeLecteur::Cle:
        return { QStringLiteral("305419896"), QStringLiteral("195939070"), QStringLiteral("12648430"), QStringLiteral("2147483647"),
            QStringLiteral("16909060") };
    case TypeLecteur::CarteMotorisee:
        return { QStringLiteral("100001"), QStringLiteral("100009"), QStringLiteral("100042"), QStringLiteral("999999"),
            QStringLiteral("100010") };
    case TypeLecteur::Tag125: {
        // 16 data bytes; the badge format keeps the first ten characters of their text.
        const QString suite = QStringLiteral("00").repeated(11);
        return { QStringLiteral("FF10203041") + suite, QStringLiteral("FF10203049") + suite, QStringLiteral("FF10203042") + suite,
            QStringLiteral("FF10203099") + suite, QStringLiteral("FF10203010") + suite };
    }
    default:
        // Serial frames, contactless serial numbers and UIDs, and the keys a
        // keyboard-emulation reader types carry the demo's own badge numbers.
        return { DonneesDemo::badge(EmployeConnu), DonneesDemo::badge(EmployeAutreArmoire), BadgeNouveau, maintenance,
            DonneesDemo::badge(Visiteur) };
    }
}

// The badge number the station cuts out of what the reader gives.
QString numeroBadge(TypeLecteur type, const QString& numero)
{
    // For example, "FF10203041" followed by 22 zeros is stored as "FF10203041". Other reader types
    // are stored as given.
    return type == TypeLecteur::Tag125 ? numero.left(10) : numero;
}

QString oui(bool valeur)
{
    return valeur ? QStringLiteral("OUI") : QStringLiteral("NON");
}

} // namespace

const QStringList& PreparationDemo::bibliotheques()
{
    // The list is built once; preparer copies each library from the program folder.
    static const QStringList noms { QStringLiteral("libgrafcet.so"), QStringLiteral("libinpout.so"), QStringLiteral("libadsapi.so"),
        QStringLiteral("libarcpci.so"), QStringLiteral("libt4w.so"), QStringLiteral("libacr120.so") };
    return noms;
}

bool PreparationDemo::preparer(const QString& dossier, const QString& dossierProgramme, const LecteurDemo& lecteur, QString& erreur,
    bool tactile)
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
    if (!lecteur.estOuvert()) {
        erreur = QStringLiteral("no badge reader for the demo: %1").arg(lecteur.erreur());
        return false;
    }
    const QString ini = station.filePath(QStringLiteral("automat.ini"));
    // A reader with no device name leaves PortCom/COM1 untouched, and that counts as written.
    const bool portEcrit = lecteur.peripherique().isEmpty()
        || FnVeradav::EcrireIniString(ini, QStringLiteral("PortCom"), QStringLiteral("COM1"), lecteur.peripherique());
    bool ecrit = portEcrit;
    const QMap<QString, QString> reglages = lecteur.reglagesBadge();
    // Stops at the first setting that fails to be written.
    for (auto reglage = reglages.begin(); ecrit && reglage != reglages.end(); ++reglage)
        ecrit = FnVeradav::EcrireIniString(ini, QStringLiteral("Badge"), reglage.key(), reglage.value());
    // The && chain short-circuits, so nothing more is written after a failure, and the error names
    // the whole file.
    ecrit = ecrit
        && FnVeradav::EcrireIniString(ini, QStringLiteral("PortCom"), QStringLiteral("PortLecteurBadge"), QStringLiteral("1"))
        && FnVeradav::EcrireIniString(ini, QStringLiteral("Badge"), QStringLiteral("TypeLecteurBadge"),
            QString::number(int(lecteur.type())))
        && FnVeradav::EcrireIniString(ini, QStringLiteral("Badge"), QStringLiteral("Initialisation"), QStringLiteral("OUI"))
        && FnVeradav::EcrireIniString(ini, QStringLiteral("Machine"), QStringLiteral("EcranTactile"), oui(tactile))
        && FnVeradav::EcrireIniString(ini, QStringLiteral("Machine"), QStringLiteral("ListeProduitDefilante"), oui(tactile));
    if (!ecrit) {
        erreur = QStringLiteral("cannot write %1").arg(ini);
        return false;
    }
    // The touch demo's own preparation can fail preparer, with its error text.
    if (tactile && !DemoTactile::preparer(dossier, erreur))
        return false;
    // Removed so the panel shows a blank LCD until the station writes a new one.
    QFile::remove(station.filePath(QStringLiteral("lcd.bin")));
    // No tag in the field of the tag readers at start.
    QFile::remove(station.filePath(QStringLiteral("lecteurs.ini")));
    return true;
}

QList<PanneauSimulateur::Badge> PreparationDemo::badges(TypeLecteur type)
{
    // Captions are paired with the table's values in index order.
    const Numeros n = numeros(type);
    return {
        { QStringLiteral("Employé connu"), n[0] },
        { QStringLiteral("Employé sans accès à cette armoire"), n[1] },
        { QStringLiteral("Nouveau badge (enrôlement)"), n[2] },
        { QStringLiteral("Badge de maintenance"), n[3] },
        { QStringLiteral("Visiteur (quota)"), n[4] },
    };
}

bool PreparationDemo::attribuerBadges(const Station& station, TypeLecteur type)
{
    const Base* base = station.base();
    if (!base)
        return false;
    const Numeros n = numeros(type);
    // Matches the user by MatriculeSalarie. isActive is true once the statement ran, even when no
    // row matched.
    const auto attribuer = [&](int employe, const QString& numero) {
        return base->executer(QStringLiteral("UPDATE Utilisateurs SET NoBadge = ? WHERE MatriculeSalarie = ?"),
                       { numeroBadge(type, numero), QString::number(20000 + employe) })
            .isActive();
    };
    const QString maintenance = numeroBadge(type, n[3]);
    // Badge index 2 is left unassigned. The INSERT adds the maintenance badge only if it is
    // absent, so preparing twice does not duplicate it. The chain stops at the first failure.
    return attribuer(EmployeConnu, n[0]) && attribuer(EmployeAutreArmoire, n[1]) && attribuer(Visiteur, n[4])
        && base->executer(QStringLiteral("INSERT INTO BadgeMaintenance (NoBadge) SELECT ? WHERE NOT EXISTS "
                                         "(SELECT 1 FROM BadgeMaintenance WHERE NoBadge = ?)"),
                   { maintenance, maintenance })
               .isActive();
}
