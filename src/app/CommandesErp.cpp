/*
 * Runs one ERP command from a shell. executer checks the folder and builds a station with its
 * settings, connection string and unlimited profile. The IDoc resend and the night record run
 * without a database. For the export and the imports, executer opens the database, attaches it to
 * the station for the job and detaches it afterward. Every path prints what it does and returns 0
 * on success or 1 otherwise. A failed job points to the error log through resultat.
 */
#include "app/CommandesErp.h"

#include "core/Afficheur.h"
#include "core/FnVeradav.h"
#include "core/HorlogeSysteme.h"
#include "core/LecteurParametres.h"
#include "core/Station.h"
#include "data/Base.h"
#include "data/EtatNuit.h"
#include "data/Sauvegarde.h"
#include "integration/ExportConsommation.h"
#include "integration/ExportSAPCorvo.h"
#include "integration/ImportSalaries.h"
#include "integration/QuotaTous.h"

#include <QDir>

#include <cstdio>

namespace {

void afficher(const QString& texte)
{
    // Flushed at once so that messages and progress lines keep their order even when stdout is
    // piped.
    std::fprintf(stdout, "%s\n", qPrintable(texte));
    std::fflush(stdout);
}

void erreur(const QString& texte)
{
    std::fprintf(stderr, "vovizude: %s\n", qPrintable(texte));
}

// "lines done / total" on one terminal line, rewritten in place.
auto progression(const char* quoi)
{
    return [quoi](qint64 fait, qint64 total) {
        // '\r' returns to the start of the line so each call overwrites the last; the newline
        // comes once fait reaches total, e.g. "lines: 120 / 120".
        std::fprintf(stdout, "\r%s: %lld / %lld", quoi, static_cast<long long>(fait), static_cast<long long>(total));
        if (fait >= total)
            std::fputc('\n', stdout);
        std::fflush(stdout);
    };
}

// contexte is the name the failure is logged under. When the log is inactive, the message says so
// instead of giving a path.
int resultat(bool reussi, const Station& station, const char* contexte)
{
    if (reussi) {
        afficher(QStringLiteral("done"));
        return 0;
    }
    erreur(QStringLiteral("failed; the reason is in the error log %1 under \"%2\"")
               .arg(station.journal().actif() ? station.journal().chemin() : QStringLiteral("(no MAINTEN.MDB: logging is off)"),
                   QLatin1String(contexte)));
    return 1;
}

int exporter(Station& station)
{
    const Parametres& p = station.parametres;
    ExportConsommation export_(station);
    export_.setProgression(progression("lines"));
    // Only two configurations export: TransfertSAP with VALDORIAN, or MERIDIANE without
    // TransfertSAP. TransfertSAP without VALDORIAN, or neither flag, ends in the error below.
    if (p.TransfertSAP && p.VALDORIAN) {
        afficher(QStringLiteral("consumption export (VALDORIAN) to %1").arg(export_.dossierExport()));
        return resultat(export_.TransfertSAPValdorian(), station, "TransfertSAPValdorian");
    }
    if (!p.TransfertSAP && p.MERIDIANE) {
        afficher(QStringLiteral("consumption export (MERIDIANE) to %1, then FTP upload").arg(export_.dossierExport()));
        return resultat(export_.ExportConsommationMeridiane(), station, "ExportConsommationMeridiane");
    }
    erreur(QStringLiteral("no consumption export configured (automat.ini: TransfertSAP=OUI with VALDORIAN=OUI, "
                          "or MERIDIANE=OUI without TransfertSAP)"));
    return 1;
}

int importer(Station& station, CommandesErp::Commande commande, const QString& fichier)
{
    // New employees take the unlimited profile, as the running station fixes it.
    QuotaTous(station).FixerQuotaTOUS();
    ImportSalaries import(station);
    import.setProgression(progression("rows"));
    if (commande == CommandesErp::Commande::ImporterErp) {
        afficher(QStringLiteral("employees from the ERP table misc.EPI_Salaries"));
        return resultat(import.ImportSalarieSAP(), station, "ImportSalarieSAP");
    }
    // A relative file name is resolved against the current directory, so the printed path is the
    // one imported.
    const QString chemin = QDir(fichier).absolutePath();
    afficher(QStringLiteral("employees from the workbook %1").arg(chemin));
    return resultat(import.importerClasseur(chemin), station, "ImportSalarieMeridiane");
}

int renvoyer(Station& station)
{
    ExportSAPCorvo corvo(station);
    int envoyes = 0;
    int restants = 0;
    corvo.renvoyerDocuments(envoyes, restants);
    afficher(QStringLiteral("IDoc documents sent: %1, still kept in %2: %3").arg(envoyes).arg(corvo.dossierNonEnvoyes()).arg(restants));
    // Non-zero while any document is still kept unsent, so a script can tell.
    return restants == 0 ? 0 : 1;
}

int etatNuit(const Station& station)
{
    // Reads the night record from the station folder and summarises it for the task names
    // Sauvegarde knows; this command always returns 0.
    const ::EtatNuit etat(station.chemin(QLatin1String(::EtatNuit::NomFichier)));
    for (const QString& ligne : etat.resume(Sauvegarde::nomsTaches()))
        afficher(ligne);
    return 0;
}

} // namespace

namespace CommandesErp {

int executer(const QString& dossier, Commande commande, const QString& fichier)
{
    // A missing folder stops with 1 before any settings are read.
    if (!QDir(dossier).exists()) {
        erreur(QStringLiteral("no station folder %1").arg(dossier));
        return 1;
    }
    HorlogeSysteme horloge;
    Afficheur afficheur;
    Station station(dossier, horloge, afficheur);
    station.parametres = LecteurParametres::lire(FnVeradav::CheminExistant(station.cheminIni()), &station.journal());
    station.ChaineConnexion = LecteurParametres::ChaineConnexion(station.parametres);
    station.ProfilIllimite = station.parametres.TOUS;
    // These two commands return before the database is opened.
    if (commande == Commande::RenvoyerIDoc)
        return renvoyer(station);
    if (commande == Commande::EtatNuit)
        return etatNuit(station);

    std::unique_ptr<Base> base = Base::ouvrir(station, QStringLiteral("CommandesErp"));
    // A database that cannot be opened is reported with the driver's error text and ends with 1.
    if (!base->estOuverte()) {
        erreur(QStringLiteral("cannot open the station's database: %1").arg(base->erreurOuverture().text()));
        return 1;
    }
    // The station points to the database only for the job and is detached before `base` is
    // destroyed on return.
    station.setBase(base.get());
    // Every command other than Exporter reaches importer, which tells ImporterErp from
    // ImporterClasseur.
    const int code = commande == Commande::Exporter ? exporter(station) : importer(station, commande, fichier);
    station.setBase(nullptr);
    return code;
}

} // namespace CommandesErp
