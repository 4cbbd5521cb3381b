#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>

class Station;

// One goods-issue IDoc (WMMBID02, movement 201 to a cost centre) per sale
// line, posted to the customer's SAP plain-HTTP adapter with a basic login.
// Settings: section "SAP" of automat.ini, read at each post (User, Password,
// Adresse, Port, RepSAP; DelaiSecondes bounds the whole exchange, 15 s by
// default, since the vending screen waits for it).
//
// ExportSAP/Responselog.txt receives the last answer, ExportSAP/errorlog.txt
// the last failure. A document that did not reach SAP (no answer, or an
// answer other than 2xx) is kept in ExportSAP/NonEnvoyes and named in both
// logs; renvoyerDocuments() posts the kept ones again, on a person's request.
class ExportSAPCorvo
{
public:
    static constexpr const char* SectionSAP = "SAP";

    explicit ExportSAPCorvo(Station& station);

    // False when the document was kept instead of delivered.
    bool ExportToSapXML(const QString& numVente, const QString& designation, const QString& refFournisseur,
        const QString& nomService, int quantite);

    // Posts every kept document again, oldest first; each one delivered is
    // removed. Counts the documents delivered and those still kept.
    void renvoyerDocuments(int& envoyes, int& restants);

    // The document, ISO-8859-1 (characters outside it become "?").
    static QByteArray documentIDoc(const QDate& jour, const QString& designation, const QString& refFournisseur,
        const QString& nomService, int quantite);
    // A numeric reference on 18 zero-filled digits; any other text unchanged.
    static QString numeroArticle(const QString& refFournisseur);

    QString dossierExport() const;
    QString dossierNonEnvoyes() const;

private:
    bool poster(const QByteArray& document, QString& raison);
    bool garder(const QByteArray& document, const QString& numVente, QString& nom) const;
    void ecrireLog(const QString& nom, const QByteArray& contenu) const;

    Station& m_station;
};
