/*
 * Reads the station's settings file into a Parametres record, writes a fresh settings template,
 * and builds the ODBC connection string for the SQL Server database. Every read goes through
 * FnVeradav with the optional journal, so a missing file or key gives the default written beside
 * it. compteBase chooses the account from the P and Utilisateur keys, and ChaineConnexion quotes
 * each part with valeurOdbc.
 */
#include "core/LecteurParametres.h"

#include "core/Crypte.h"
#include "core/FichierIni.h"
#include "core/FnVeradav.h"
#include "core/JournalErreurs.h"

#include <QFileInfo>

#include <utility>

namespace {

// Names are kept exactly as the station files spell them, including the trailing blank of Export
// and Import and the lower-case machine section used for one key.
const QString BaseDeDonnee = QStringLiteral("Base de donnée");
const QString Machine = QStringLiteral("Machine");
const QString MachineMinuscule = QStringLiteral("machine");
const QString Type = QStringLiteral("Type");
const QString PortCom = QStringLiteral("PortCom");
const QString Profile = QStringLiteral("Profile");
const QString Badge = QStringLiteral("Badge");
const QString Email = QStringLiteral("Email");
const QString Export = QStringLiteral("Export ");
const QString Import = QStringLiteral("Import ");

// The built-in database password is the first five characters of this
// text once descrambled; only the scrambled form is kept in the program.
const QByteArray MotDePasseIntegreBrouille("\xCD\xE9\x9D\xE3\x88\xB3\xD2\x9A\xEE\xBB\xD8\xA6\xB9\xE0\x9A", 15);
// Only the first five characters of the descrambled text are used, whatever its length.
constexpr int LongueurMotDePasseIntegre = 5;

// Binds the file and the journal once, so each read below names only a section, a key and a
// default.
class Lecture
{
public:
    Lecture(const QString& fichier, const JournalErreurs* journal)
        : m_fichier(fichier)
        , m_journal(journal)
    {
    }

    QString texte(const QString& section, const QString& cle, const QString& defaut) const
    {
        return FnVeradav::LireIniString(m_fichier, section, cle, defaut, m_journal);
    }

    int entier(const QString& section, const QString& cle, int defaut) const
    {
        return FnVeradav::LireIniInteger(m_fichier, section, cle, defaut, m_journal);
    }

    // Yes only for the exact upper-case word.
    bool oui(const QString& section, const QString& cle, bool defaut) const
    {
        // Example: "oui" or "Oui" reads as false even when the default is true; only a missing key
        // falls back to the default, through its word.
        return texte(section, cle, defaut ? QStringLiteral("OUI") : QStringLiteral("NON")) == QLatin1String("OUI");
    }

private:
    QString m_fichier;
    const JournalErreurs* m_journal;
};

} // namespace

Parametres LecteurParametres::lire(const QString& cheminIni, const JournalErreurs* journal)
{
    const Lecture ini(cheminIni, journal);
    Parametres p;
    p.Nom = ini.texte(BaseDeDonnee, QStringLiteral("Nom"), QStringLiteral("EPI"));
    p.Serveur = ini.texte(BaseDeDonnee, QStringLiteral("Serveur"), QStringLiteral("AUTOMATEEPI\\AUTOMATE"));
    p.P = ini.texte(BaseDeDonnee, QStringLiteral("P"), {});
    p.Utilisateur = ini.texte(BaseDeDonnee, QStringLiteral("Utilisateur"), {});
    p.Moteur = ini.texte(BaseDeDonnee, QStringLiteral("Moteur"), {});
    p.TransfertSAP = ini.oui(BaseDeDonnee, QStringLiteral("TransfertSAP"), false);
    p.SauvegardeAutomatique = ini.oui(BaseDeDonnee, QStringLiteral("SauvegardeAutomatique"), true);

    // Each key takes its default on its own, so one missing or out-of-range value leaves the
    // others as they were read.
    p.NbMachine = ini.entier(Machine, QStringLiteral("NbMachine"), 0);
    p.NumeroMachine = ini.entier(Machine, QStringLiteral("Numero Machine"), 1);
    // One key per slot of TypeMachine, named Machine1, Machine2 and so on in section Type; the
    // count comes from the array size, not from NbMachine.
    for (int i = 0; i < int(p.TypeMachine.size()); ++i)
        p.TypeMachine[i] = ini.entier(Type, QStringLiteral("Machine%1").arg(i + 1), 0);
    p.Langue = ini.texte(Machine, QStringLiteral("Langue"), QStringLiteral("FR"));
    p.ChoixLangue = ini.oui(Machine, QStringLiteral("ChoixLangue"), false);
    // Read from the lower-case machine section, as the template writes it.
    p.DemmarrerPcAny = ini.oui(MachineMinuscule, QStringLiteral("DemmarrerPcAny"), false);
    p.TempoDemmarrage = ini.oui(Machine, QStringLiteral("TempoDemmarrage"), false);
    p.DebitQteParPaquet = ini.oui(Machine, QStringLiteral("DebitQteParPaquet"), false);
    p.EcranTactile = ini.oui(Machine, QStringLiteral("EcranTactile"), false);
    p.ModuleExtentionMaitre = ini.entier(Machine, QStringLiteral("ModuleExtentionMaitre"), 0);
    p.MachineServeur = ini.oui(Machine, QStringLiteral("MachineServeur"), false);
    p.VALDORIAN = ini.oui(Machine, QStringLiteral("VALDORIAN"), false);
    p.CORVO = ini.oui(Machine, QStringLiteral("CORVO"), false);
    p.MERIDIANE = ini.oui(Machine, QStringLiteral("MERIDIANE"), false);
    p.SPS = ini.oui(Machine, QStringLiteral("SPS"), false);
    p.TempoFermetureTrappe = ini.entier(Machine, QStringLiteral("TempoFermetureTrappe"), 90);
    p.ListeProduitDefilante = ini.oui(Machine, QStringLiteral("ListeProduitDefilante"), false);
    // The key name ends with a blank, matching the template; without the blank the default would
    // always be used.
    p.ColonneExtention8casiers = ini.oui(Machine, QStringLiteral("ColonneExtention8casiers "), false);

    p.PortModem = ini.entier(PortCom, QStringLiteral("PortModem"), 0);
    p.PortLecteurBadge = ini.entier(PortCom, QStringLiteral("PortLecteurBadge"), 1);
    p.portecran = ini.entier(PortCom, QStringLiteral("portecran"), 2);

    p.TOUS = ini.entier(Profile, QStringLiteral("TOUS"), 83);
    // Any nonzero number counts as true, so 2 gives true, and a missing key gives 1, which is true
    // as well.
    p.TypeSelectionQuota = ini.entier(Profile, QStringLiteral("TypeSelectionQuota"), 1) != 0;
    p.QuotaWeekEnd = ini.oui(Profile, QStringLiteral("QuotaWeekEnd "), false);

    // The stored number becomes the enumerator directly; the default is 1.
    p.TypeLecteurBadge = static_cast<TypeLecteur>(ini.entier(Badge, QStringLiteral("TypeLecteurBadge"), 1));
    p.Initialisation = ini.oui(Badge, QStringLiteral("Initialisation"), false);
    p.InitBadgeUneFois = ini.oui(Badge, QStringLiteral("InitBadgeUneFois"), false);
    p.ResetLecteur = ini.oui(Badge, QStringLiteral("ResetLecteur"), false);
    p.AutoEnregistrement = ini.oui(Badge, QStringLiteral("AutoEnregistrement"), false);
    p.LongeurNoMatricule = ini.entier(Badge, QStringLiteral("LongeurNoMatricule"), 5);

    // Read from the Email section with a trailing blank in the key, as the template writes it.
    p.ConnexionModem = ini.oui(Email, QStringLiteral("ConnexionModem "), false);
    return p;
}

bool LecteurParametres::ecrireModele(const QString& cheminModele, const QString& dossierStation,
    const JournalErreurs* journal)
{
    using Cle = std::pair<QString, QString>;
    // Entries are written in this order, each into its named section, and several sections appear
    // in more than one group; Repertoire under Import takes the station folder that was passed in.
    const QList<std::pair<QString, QList<Cle>>> modele = {
        { BaseDeDonnee, { { "Nom", "EPI" }, { "Serveur", "AUTOMATEEPI\\AUTOMATE" } } },
        { Machine, { { "NbMachine", "0" }, { "Numero Machine", "1" } } },
        { PortCom, { { "PortModem", "0" }, { "PortLecteurBadge", "1" } } },
        { Profile, { { "TypeSelectionQuota", "1" } } },
        { Badge, { { "TypeLecteurBadge", "1" }, { "Initialisation", "NON" } } },
        { Machine, { { "Langue", "FR" } } },
        { MachineMinuscule, { { "DemmarrerPcAny", "NON" } } },
        { Badge, { { "ResetLecteur", "NON" } } },
        { Machine, { { "TempoDemmarrage", "NON" } } },
        { Badge, { { "AutoEnregistrement", "NON" } } },
        { Machine, { { "DebitQteParPaquet", "NON" }, { "STOP", "NON" } } },
        { Email,
            { { "SMTP", "smtp.exemple.local" }, { "Port", "25" }, { "Mailto", "magasin@exemple.local" },
                { "Mailto2", "securite@exemple.local" }, { "MailFrom", "distributeur-epi@exemple.local" } } },
        { BaseDeDonnee, { { "CheminSauvegarde", "" }, { "P", "" }, { "Utilisateur", "" }, { "sa", "1" } } },
        { Machine, { { "EcranTactile", "NON" } } },
        { BaseDeDonnee, { { "TransfertSAP", "NON" } } },
        { Badge, { { "LongeurNoMatricule", "5" } } },
        { Machine, { { "ModuleExtentionMaitre", "0" } } },
        { Badge, { { "FormatBadge", "" } } },
        { Machine, { { "ChoixLangue", "NON" }, { "MachineServeur", "NON" }, { "SPS", "NON" } } },
        { BaseDeDonnee, { { "SauvegardeAutomatique", "OUI" } } },
        { Email, { { "ConnexionModem ", "NON" } } },
        { Machine, { { "TempoFermetureTrappe", "90" }, { "ListeProduitDefilante", "NON" } } },
        { Email, { { "User", "" }, { "Pass", "" } } },
        { Badge, { { "InitBadgeUneFois", "NON" } } },
        { Profile, { { "QuotaWeekEnd ", "NON" } } },
        { Machine, { { "PulsSecu", "300" }, { "TmpFermPorteSecu", "6" }, { "TmpOuvPorte", "10" } } },
        { Export,
            { { "FTP.RemoteAddress", "ftp.exemple.local" }, { "FTP.UserName ", "brevanton" }, { "FTP.Password", "ve42su93" },
                { "NomFichierExport", "ExportSAP.CSV" } } },
        { Import, { { "Repertoire", dossierStation }, { "NomFichierImport", "import.xls" } } },
        { Machine, { { "ColonneExtention8casiers ", "NON" } } },
    };

    FichierIni ini; // written anew: nothing of an older template is kept
    for (const auto& [section, valeurs] : modele) {
        for (const auto& [cle, valeur] : valeurs)
            ini.ecrire(section, cle, valeur);
    }
    QString erreur;
    // CheminExistant keeps the case of an existing template, so that file is replaced rather than
    // a second one created beside it whose name differs only in case.
    if (ini.enregistrer(FnVeradav::CheminExistant(cheminModele), &erreur))
        return true;
    // The failure is logged under context EcrireIniString, with FichierIni's error text followed
    // by the file name alone.
    if (journal)
        journal->EnregistrerErreur(QStringLiteral("EcrireIniString"), 75, erreur + QLatin1Char(' ') + QFileInfo(cheminModele).fileName());
    return false;
}

LecteurParametres::CompteBase LecteurParametres::compteBase(const Parametres& parametres)
{
    const QString& p = parametres.P;
    // An empty P selects the built-in account sa with the descrambled built-in password.
    if (p.isEmpty()) {
        const QByteArray clair = Crypte::Decrypter(MotDePasseIntegreBrouille).left(LongueurMotDePasseIntegre);
        return { QStringLiteral("sa"), QString::fromLatin1(clair) };
    }
    // A P that starts with CR in any case ("cr", "Cr") marks both the user name and the rest of P
    // as scrambled; both go through Crypte::Decrypter.
    if (p.left(2).toUpper() == QLatin1String("CR"))
        return { Crypte::Decrypter(parametres.Utilisateur), Crypte::Decrypter(p.mid(2)) };
    // Otherwise the user name and password are used as they stand.
    return { parametres.Utilisateur, p };
}

QString LecteurParametres::valeurOdbc(const QString& valeur)
{
    // Braces only where a plain value would be cut or trimmed: FreeTDS takes
    // the braced text as it stands, so a '}' doubled there reaches the server
    // doubled; a plain value keeps its '}' as it is.
    const bool protegee = valeur.contains(QLatin1Char(';')) || valeur.startsWith(QLatin1Char('{'))
        || valeur != valeur.trimmed();
    // Example: "ab;c" becomes "{ab;c}", and "a}b;" becomes "{a}}b;}", while "a}b" stays as it is.
    if (!protegee)
        return valeur;
    return QLatin1Char('{') + QString(valeur).replace(QLatin1Char('}'), QLatin1String("}}")) + QLatin1Char('}');
}

// No "dsn=''": FreeTDS takes it for a data source beside the server and
// refuses the log-in. The closing ';' keeps FreeTDS from reading the brace
// of a braced last value as part of it.
QString LecteurParametres::ChaineConnexion(const Parametres& parametres)
{
    const CompteBase compte = compteBase(parametres);
    // With the default settings the result ends "driver={SQL Server};
    // server=AUTOMATEEPI\AUTOMATE;database=EPI;", the backslash left plain because it needs no
    // braces.
    return QStringLiteral("uid=") + valeurOdbc(compte.utilisateur) + QStringLiteral(";pwd=") + valeurOdbc(compte.motDePasse)
        + QStringLiteral(";driver={SQL Server}; server=") + valeurOdbc(parametres.Serveur) + QStringLiteral(";database=")
        + valeurOdbc(parametres.Nom) + QLatin1Char(';');
}
