#pragma once

#include <QString>

// Where each sale line goes when the customer's SAP takes one goods-issue
// document per withdrawal. The exporter itself lives with the other
// integrations; a station without it is given none.
class ExportIDoc
{
public:
    virtual ~ExportIDoc() = default;

    virtual void ExportToSapXML(const QString& numVente, const QString& designation, const QString& refFournisseur,
        const QString& nomService, int quantite) = 0;
};
