/*
 * Turns one sale line into a SAP goods-issue IDoc, keeps it as a file in ExportSAP/NonEnvoyes and
 * posts it over HTTP through ClientCurl, removing the file only after a 2xx answer. A caller runs
 * garder, then preparer, a post, then conclure, and signalerEchec when that fails;
 * renvoyerDocuments runs the same preparer, post and conclure for every kept file. The NonEnvoyes
 * folder is the only queue, so a document not yet taken survives a restart. Settings come from the
 * station's ini file at each preparer call, so a change applies to the next post.
 */
#include "integration/ExportSAPCorvo.h"

#include "core/FnVeradav.h"
#include "core/Horloge.h"
#include "core/Station.h"
#include "core/Windows1252.h"
#include "integration/ClientCurl.h"

#include <QDir>
#include <QSaveFile>

#include <cmath>

namespace {

// Every error of this file goes into the station's journal under this name.
const QString Contexte = QStringLiteral("ExportToSapXML");
const QString DefautRepSAP = QStringLiteral(
    "/sap/xi/adapter_plain?service=Q_ZVK_FRANCE_ZEDIZE&namespace=urn:sap-com:document:sap:idoc:messages"
    "&interface=WMMBXY.WMMBID02&qos=EO");

} // namespace

ExportSAPCorvo::ExportSAPCorvo(Station& station)
    : m_station(station)
{
}

QString ExportSAPCorvo::dossierExport() const
{
    return m_station.chemin(QStringLiteral("ExportSAP"));
}

QString ExportSAPCorvo::dossierNonEnvoyes() const
{
    return dossierExport() + QStringLiteral("/NonEnvoyes");
}

// Integer text is tried first, then a C-locale number (dot decimal) rounded to the nearest
// integer: " 12345 " gives 000000000000012345, "12.6" gives 000000000000000013, "-7" gives "-"
// plus 18 digits; anything else comes back untrimmed. The 1e18 bound keeps llround within qint64.
QString ExportSAPCorvo::numeroArticle(const QString& refFournisseur)
{
    const QString texte = refFournisseur.trimmed();
    bool nombre = false;
    qint64 valeur = texte.toLongLong(&nombre);
    if (!nombre) {
        const double d = QLocale::c().toDouble(texte, &nombre);
        if (!nombre || !std::isfinite(d) || std::fabs(d) >= 1e18)
            return refFournisseur;
        valeur = std::llround(d);
    }
    // Zeros fill the magnitude and the sign is put in front, so a negative reference is 19
    // characters long.
    const QString chiffres = QStringLiteral("%1").arg(valeur < 0 ? -valeur : valeur, 18, 10, QLatin1Char('0'));
    return valeur < 0 ? QLatin1Char('-') + chiffres : chiffres;
}

QString ExportSAPCorvo::texteXml(const QString& valeur, qsizetype largeur)
{
    QString sortie;
    qsizetype compte = 0;
    // Counting code points after dropping forbidden controls means a cut keeps whole characters:
    // "A&B" with largeur 2 gives "A&amp;", never a broken entity.
    for (const char32_t point : valeur.toUcs4()) {
        if (largeur >= 0 && compte >= largeur)
            break;
        // XML 1.0 allows no other control character, even escaped.
        if (point < 0x20 && point != 0x09 && point != 0x0A && point != 0x0D)
            continue;
        ++compte;
        switch (point) {
        case '&':
            sortie += QLatin1String("&amp;");
            break;
        case '<':
            sortie += QLatin1String("&lt;");
            break;
        case '>':
            sortie += QLatin1String("&gt;");
            break;
        default:
            // Anything above 0xFF becomes "?" here, so the final toLatin1 has nothing left to
            // mangle.
            sortie += point > 0xFF ? QChar(u'?') : QChar(static_cast<char16_t>(point));
        }
    }
    return sortie;
}

QByteArray ExportSAPCorvo::documentIDoc(const QDate& jour, const QString& numVente, const QString& designation,
    const QString& refFournisseur, const QString& nomService, int quantite)
{
    const QString d = jour.toString(QStringLiteral("yyyyMMdd"));
    bool numerique = false;
    // A numeric sale number is zero-filled to LargeurDocnum, "4521" giving "0000000000004521";
    // other text is escaped and cut to the same width, so the same sale always yields the same
    // DOCNUM.
    const qulonglong numero = numVente.trimmed().toULongLong(&numerique);
    const QString docnum = numerique ? QStringLiteral("%1").arg(numero, LargeurDocnum, 10, QLatin1Char('0'))
                                     : texteXml(numVente, LargeurDocnum);
    QStringList lignes {
        QStringLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\"?>"),
        QStringLiteral("<WMMBID02>"),
        QStringLiteral("<IDOC BEGIN=\"\">"),
        QStringLiteral("<EDI_DC40 SEGMENT=\"\">"),
        QStringLiteral("<TABNAM />"),
        QStringLiteral("<DOCNUM>") + docnum + QStringLiteral("</DOCNUM>"),
    };
    // Control-record fields with no value are written as empty self-closing elements.
    for (const char* vide : { "DIRECT", "IDOCTYP", "MESTYP", "SNDPOR", "SNDPRT", "SNDPRN", "RCVPOR", "RCVPRN" })
        lignes << QStringLiteral("<%1 />").arg(QLatin1String(vide));
    lignes << QStringLiteral("</EDI_DC40>") << QStringLiteral("<E1MBXYH SEGMENT=\"\">")
           << QStringLiteral("<BLDAT>") + d + QStringLiteral("</BLDAT>")
           << QStringLiteral("<BUDAT>") + d + QStringLiteral(" </BUDAT>")
           << QStringLiteral("<BKTXT>") + texteXml(designation, 25) + QStringLiteral("</BKTXT>")
           << QStringLiteral("<TCODE>MIGO</TCODE>") << QStringLiteral("<E1MBXYI SEGMENT=\"\">")
           << QStringLiteral("<MATNR>") + texteXml(numeroArticle(refFournisseur)) + QStringLiteral("</MATNR>")
           << QStringLiteral("<WERKS>PFVF</WERKS>") << QStringLiteral("<LGORT>MMG</LGORT>")
           << QStringLiteral("<BWART>201</BWART>")
           << QStringLiteral("<ERFMG>") + QString::number(quantite) + QStringLiteral("</ERFMG>")
           << QStringLiteral("<ERFME>PCE</ERFME>")
           << QStringLiteral("<KOSTL>") + texteXml(nomService) + QStringLiteral("</KOSTL>")
           << QStringLiteral("</E1MBXYI>") << QStringLiteral("</E1MBXYH>") << QStringLiteral("</IDOC>")
           << QStringLiteral("</WMMBID02>");
    // Lines end with CR LF; the date, digits and literals are all ASCII, so only escaped text
    // could hold non-ASCII bytes.
    return lignes.join(QStringLiteral("\r\n")).toLatin1();
}

bool ExportSAPCorvo::garder(const QString& numVente, const QString& designation, const QString& refFournisseur,
    const QString& nomService, int quantite, QString& nom) const
{
    // One clock reading gives both the document date and the file name, so they cannot disagree
    // across midnight.
    const QDateTime instant = m_station.horloge().maintenant();
    const QByteArray document = documentIDoc(instant.date(), numVente, designation, refFournisseur, nomService, quantite);
    // The name starts with the timestamp, so name order is time order; a taken name gets "-2",
    // "-3" and so on before ".xml".
    const QString base = QStringLiteral("IDoc-%1-%2").arg(instant.toString(QStringLiteral("yyyyMMdd-HHmmss")), numVente);
    nom = base + QStringLiteral(".xml");
    for (int n = 2; QFile::exists(dossierNonEnvoyes() + QLatin1Char('/') + nom); ++n)
        nom = QStringLiteral("%1-%2.xml").arg(base).arg(n);
    // QSaveFile writes to a temporary file and renames it on commit, so documentsGardes never sees
    // a half-written document.
    QSaveFile fichier(dossierNonEnvoyes() + QLatin1Char('/') + nom);
    // The short-circuit order matters: the folder is created before the open, and a short write
    // skips commit, leaving no file.
    if (QDir().mkpath(dossierNonEnvoyes()) && fichier.open(QIODevice::WriteOnly) && fichier.write(document) == document.size()
        && fichier.commit())
        return true;
    m_station.journal().EcrireErreur(Contexte,
        QStringLiteral("vente %1: document perdu, impossible de l'écrire dans %2").arg(numVente, dossierNonEnvoyes()));
    return false;
}

QStringList ExportSAPCorvo::documentsGardes() const
{
    // Sorting by name gives the oldest document first, because names begin with their timestamp.
    return QDir(dossierNonEnvoyes()).entryList({ QStringLiteral("*.xml") }, QDir::Files, QDir::Name);
}

bool ExportSAPCorvo::preparer(const QString& nom, ClientCurl::EnvoiHttp& envoi, QString& raison) const
{
    QFile fichier(dossierNonEnvoyes() + QLatin1Char('/') + nom);
    if (!fichier.open(QIODevice::ReadOnly)) {
        raison = QStringLiteral("document illisible: ") + fichier.errorString();
        return false;
    }
    const QString ini = m_station.cheminIni();
    const QString section = QLatin1String(SectionSAP);
    const JournalErreurs* journal = &m_station.journal();
    // Reset first so nothing from an earlier post in the same object survives.
    envoi = {};
    envoi.utilisateur = FnVeradav::LireIniString(ini, section, QStringLiteral("User"), QStringLiteral("WTNHCLGX"), journal);
    envoi.motDePasse = FnVeradav::LireIniString(ini, section, QStringLiteral("Password"), QStringLiteral("K37PWQ9D"), journal);
    const QString rep = FnVeradav::LireIniString(ini, section, QStringLiteral("RepSAP"), DefautRepSAP, journal);
    const QString adresse = FnVeradav::LireIniString(ini, section, QStringLiteral("Adresse"), QStringLiteral("localhost"), journal);
    // A TCP port does not fit the settings' 16-bit integers: read as text.
    const QString port = FnVeradav::LireIniString(ini, section, QStringLiteral("Port"), QStringLiteral("51000"), journal);
    // A zero or negative setting is raised to 1 second.
    envoi.delaiSecondes = qMax(1, FnVeradav::LireIniInteger(ini, section, QStringLiteral("DelaiSecondes"), 15, journal));
    // The path setting is appended as is, so it must begin with "/", as the default does.
    envoi.url = QStringLiteral("http://%1:%2%3").arg(adresse, port, rep);
    envoi.corps = fichier.readAll();
    envoi.typeContenu = "text/xml; charset=ISO-8859-1";
    return true;
}

bool ExportSAPCorvo::conclure(const QString& nom, bool repondu, const ClientCurl::ReponseHttp& reponse,
    const QString& erreurTransport, QString& raison) const
{
    // No answer at all: the transport error is the reason and the document stays.
    if (!repondu) {
        raison = erreurTransport;
        return false;
    }
    // Logged before the status check so a refusal's body is kept too; each call replaces the whole
    // log.
    ecrireLog(QStringLiteral("Responselog.txt"),
        Windows1252::encoder(QStringLiteral("HTTP %1").arg(reponse.statut)) + "\r\n" + reponse.corps + "\r\n");
    if (reponse.statut < 200 || reponse.statut >= 300) {
        raison = QStringLiteral("HTTP %1").arg(reponse.statut);
        return false;
    }
    // SAP already has the document, so this still counts as delivered; a file that stays would be
    // posted again later, with the same DOCNUM.
    if (!QFile::remove(dossierNonEnvoyes() + QLatin1Char('/') + nom))
        m_station.journal().EcrireErreur(Contexte, QStringLiteral("document envoyé mais impossible à retirer: ") + nom);
    return true;
}

void ExportSAPCorvo::signalerEchec(const QString& nom, const QString& raison, bool journaliser) const
{
    // With journaliser false, the failure reaches errorlog.txt only.
    const QString texte = raison + QStringLiteral(" - document gardé: ") + nom;
    ecrireLog(QStringLiteral("errorlog.txt"), Windows1252::encoder(texte) + "\r\n");
    if (journaliser)
        m_station.journal().EcrireErreur(Contexte, texte);
}

void ExportSAPCorvo::ecrireLog(const QString& nom, const QByteArray& contenu) const
{
    // The log is rewritten whole, never appended.
    QSaveFile fichier(dossierExport() + QLatin1Char('/') + nom);
    if (!QDir().mkpath(dossierExport()) || !fichier.open(QIODevice::WriteOnly) || fichier.write(contenu) != contenu.size()
        || !fichier.commit())
        m_station.journal().EcrireErreur(Contexte, QStringLiteral("impossible d'écrire ") + fichier.fileName());
}

void ExportSAPCorvo::renvoyerDocuments(int& envoyes, int& restants, const JetonArret* arret)
{
    envoyes = 0;
    restants = 0;
    for (const QString& nom : documentsGardes()) {
        ClientCurl::EnvoiHttp envoi;
        ClientCurl::ReponseHttp reponse;
        QString erreur;
        QString raison;
        const bool prepare = preparer(nom, envoi, raison);
        // Set after preparer, which clears envoi and would otherwise drop the token.
        envoi.arret = arret;
        if (prepare && conclure(nom, ClientCurl::posterHttp(envoi, reponse, erreur), reponse, erreur, raison)) {
            ++envoyes;
            continue;
        }
        // A document that could not be read also counts as remaining, and each failure goes to the
        // journal but not to errorlog.txt.
        ++restants;
        m_station.journal().EcrireErreur(Contexte, QStringLiteral("renvoi de %1: %2").arg(nom, raison));
    }
}
