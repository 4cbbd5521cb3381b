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
    const QString chiffres = QStringLiteral("%1").arg(valeur < 0 ? -valeur : valeur, 18, 10, QLatin1Char('0'));
    return valeur < 0 ? QLatin1Char('-') + chiffres : chiffres;
}

QByteArray ExportSAPCorvo::documentIDoc(const QDate& jour, const QString& designation, const QString& refFournisseur,
    const QString& nomService, int quantite)
{
    const QString d = jour.toString(QStringLiteral("yyyyMMdd"));
    QStringList lignes {
        QStringLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\"?>"),
        QStringLiteral("<WMMBID02>"),
        QStringLiteral("<IDOC BEGIN=\"\">"),
        QStringLiteral("<EDI_DC40 SEGMENT=\"\">"),
    };
    for (const char* vide : { "TABNAM", "DIRECT", "IDOCTYP", "MESTYP", "SNDPOR", "SNDPRT", "SNDPRN", "RCVPOR", "RCVPRN" })
        lignes << QStringLiteral("<%1 />").arg(QLatin1String(vide));
    lignes << QStringLiteral("</EDI_DC40>") << QStringLiteral("<E1MBXYH SEGMENT=\"\">")
           << QStringLiteral("<BLDAT>") + d + QStringLiteral("</BLDAT>")
           << QStringLiteral("<BUDAT>") + d + QStringLiteral(" </BUDAT>")
           << QStringLiteral("<BKTXT>") + designation.left(25) + QStringLiteral("</BKTXT>")
           << QStringLiteral("<TCODE>MIGO</TCODE>") << QStringLiteral("<E1MBXYI SEGMENT=\"\">")
           << QStringLiteral("<MATNR>") + numeroArticle(refFournisseur) + QStringLiteral("</MATNR>")
           << QStringLiteral("<WERKS>PFVF</WERKS>") << QStringLiteral("<LGORT>MMG</LGORT>")
           << QStringLiteral("<BWART>201</BWART>")
           << QStringLiteral("<ERFMG>") + QString::number(quantite) + QStringLiteral("</ERFMG>")
           << QStringLiteral("<ERFME>PCE</ERFME>")
           << QStringLiteral("<KOSTL>") + nomService + QStringLiteral("</KOSTL>")
           << QStringLiteral("</E1MBXYI>") << QStringLiteral("</E1MBXYH>") << QStringLiteral("</IDOC>")
           << QStringLiteral("</WMMBID02>");
    return lignes.join(QStringLiteral("\r\n")).toLatin1();
}

bool ExportSAPCorvo::ExportToSapXML(const QString& numVente, const QString& designation, const QString& refFournisseur,
    const QString& nomService, int quantite)
{
    if (!QDir().mkpath(dossierExport())) {
        m_station.journal().EcrireErreur(Contexte, QStringLiteral("dossier impossible à créer: ") + dossierExport());
        return false;
    }
    const QByteArray document
        = documentIDoc(m_station.horloge().maintenant().date(), designation, refFournisseur, nomService, quantite);
    QString raison;
    if (poster(document, raison))
        return true;
    QString nom;
    const bool garde = garder(document, numVente, nom);
    const QString texte = garde ? raison + QStringLiteral(" - document gardé: ") + nom
                                : raison + QStringLiteral(" - document perdu, impossible de l'écrire");
    ecrireLog(QStringLiteral("errorlog.txt"), Windows1252::encoder(texte) + "\r\n");
    m_station.journal().EcrireErreur(Contexte, QStringLiteral("vente %1: ").arg(numVente) + texte);
    return false;
}

// True when SAP took the document (a 2xx answer).
bool ExportSAPCorvo::poster(const QByteArray& document, QString& raison)
{
    const QString ini = m_station.cheminIni();
    const QString section = QLatin1String(SectionSAP);
    const JournalErreurs* journal = &m_station.journal();
    ClientCurl::EnvoiHttp envoi;
    envoi.utilisateur = FnVeradav::LireIniString(ini, section, QStringLiteral("User"), QStringLiteral("WTNHCLGX"), journal);
    envoi.motDePasse = FnVeradav::LireIniString(ini, section, QStringLiteral("Password"), QStringLiteral("K37PWQ9D"), journal);
    const QString rep = FnVeradav::LireIniString(ini, section, QStringLiteral("RepSAP"), DefautRepSAP, journal);
    const QString adresse = FnVeradav::LireIniString(ini, section, QStringLiteral("Adresse"), QStringLiteral("localhost"), journal);
    // A TCP port does not fit the settings' 16-bit integers: read as text.
    const QString port = FnVeradav::LireIniString(ini, section, QStringLiteral("Port"), QStringLiteral("51000"), journal);
    envoi.delaiSecondes = qMax(1, FnVeradav::LireIniInteger(ini, section, QStringLiteral("DelaiSecondes"), 15, journal));
    envoi.url = QStringLiteral("http://%1:%2%3").arg(adresse, port, rep);
    envoi.corps = document;
    envoi.typeContenu = "text/xml; charset=ISO-8859-1";

    ClientCurl::ReponseHttp reponse;
    QString erreurTransport;
    if (!ClientCurl::posterHttp(envoi, reponse, erreurTransport)) {
        raison = erreurTransport;
        return false;
    }
    ecrireLog(QStringLiteral("Responselog.txt"),
        Windows1252::encoder(QStringLiteral("HTTP %1").arg(reponse.statut)) + "\r\n" + reponse.corps + "\r\n");
    if (reponse.statut >= 200 && reponse.statut < 300)
        return true;
    raison = QStringLiteral("HTTP %1").arg(reponse.statut);
    return false;
}

bool ExportSAPCorvo::garder(const QByteArray& document, const QString& numVente, QString& nom) const
{
    if (!QDir().mkpath(dossierNonEnvoyes()))
        return false;
    const QString base = QStringLiteral("IDoc-%1-%2").arg(m_station.horloge().maintenant().toString(QStringLiteral("yyyyMMdd-HHmmss")), numVente);
    nom = base + QStringLiteral(".xml");
    for (int n = 2; QFile::exists(dossierNonEnvoyes() + QLatin1Char('/') + nom); ++n)
        nom = QStringLiteral("%1-%2.xml").arg(base).arg(n);
    QSaveFile fichier(dossierNonEnvoyes() + QLatin1Char('/') + nom);
    return fichier.open(QIODevice::WriteOnly) && fichier.write(document) == document.size() && fichier.commit();
}

void ExportSAPCorvo::ecrireLog(const QString& nom, const QByteArray& contenu) const
{
    QSaveFile fichier(dossierExport() + QLatin1Char('/') + nom);
    if (!fichier.open(QIODevice::WriteOnly) || fichier.write(contenu) != contenu.size() || !fichier.commit())
        m_station.journal().EcrireErreur(Contexte, QStringLiteral("impossible d'écrire ") + fichier.fileName());
}

void ExportSAPCorvo::renvoyerDocuments(int& envoyes, int& restants)
{
    envoyes = 0;
    restants = 0;
    const QStringList noms = QDir(dossierNonEnvoyes()).entryList({ QStringLiteral("*.xml") }, QDir::Files, QDir::Name);
    for (const QString& nom : noms) {
        QFile fichier(dossierNonEnvoyes() + QLatin1Char('/') + nom);
        QString raison;
        if (fichier.open(QIODevice::ReadOnly) && poster(fichier.readAll(), raison)) {
            fichier.close();
            fichier.remove();
            ++envoyes;
            continue;
        }
        ++restants;
        if (!raison.isEmpty())
            m_station.journal().EcrireErreur(Contexte, QStringLiteral("renvoi de %1: %2").arg(nom, raison));
    }
}
