#pragma once

#include "integration/ClientCurl.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>

class JetonArret;
class Station;

// One goods-issue IDoc (WMMBID02, movement 201 to a cost centre) per sale
// line, posted to the customer's SAP plain-HTTP adapter with a basic login.
// Settings: section "SAP" of automat.ini, read at each post (User, Password,
// Adresse, Port, RepSAP; DelaiSecondes bounds one exchange, 15 s by default).
//
// A document is first kept in ExportSAP/NonEnvoyes, then posted; it leaves
// that folder only once SAP took it (a 2xx answer). Its control record's
// document number (DOCNUM) is the sale number, so a document posted again
// is the same document to SAP, byte for byte. ExportSAP/Responselog.txt
// receives the last answer, ExportSAP/errorlog.txt the last failure.
class ExportSAPCorvo
{
public:
    static constexpr const char* SectionSAP = "SAP";
    // Width of the control record's document number.
    static constexpr int LargeurDocnum = 16;

    explicit ExportSAPCorvo(Station& station);

    // Writes the document of one sale line into NonEnvoyes; false (logged)
    // when it cannot be written.
    bool garder(const QString& numVente, const QString& designation, const QString& refFournisseur,
        const QString& nomService, int quantite, QString& nom) const;
    // The kept documents, oldest first.
    QStringList documentsGardes() const;

    // The post of one kept document, with the settings of now; false when
    // the document cannot be read.
    bool preparer(const QString& nom, ClientCurl::EnvoiHttp& envoi, QString& raison) const;
    // What came of a post: the answer is logged; a document SAP took
    // leaves NonEnvoyes (true); otherwise `raison` says why it stays.
    bool conclure(const QString& nom, bool repondu, const ClientCurl::ReponseHttp& reponse, const QString& erreurTransport,
        QString& raison) const;
    // Notes a failure in errorlog.txt and, when `journaliser`, in the error log.
    void signalerEchec(const QString& nom, const QString& raison, bool journaliser) const;

    // Posts every kept document again on this thread, oldest first; each
    // one delivered is removed. Counts the documents delivered and those
    // still kept.
    void renvoyerDocuments(int& envoyes, int& restants, const JetonArret* arret = nullptr);

    // The document, ISO-8859-1 (characters outside it become "?"). Text
    // values are escaped for XML, characters XML forbids are dropped, and a
    // value cut to its field's width counts each character once, whatever
    // its escape: a cut never splits one.
    static QByteArray documentIDoc(const QDate& jour, const QString& numVente, const QString& designation,
        const QString& refFournisseur, const QString& nomService, int quantite);
    // A numeric reference on 18 zero-filled digits; any other text unchanged.
    static QString numeroArticle(const QString& refFournisseur);
    // The value as XML element content, at most `largeur` characters of it (all when negative).
    static QString texteXml(const QString& valeur, qsizetype largeur = -1);

    QString dossierExport() const;
    QString dossierNonEnvoyes() const;

private:
    void ecrireLog(const QString& nom, const QByteArray& contenu) const;

    Station& m_station;
};
