#pragma once

#include "distribution/ExportIDoc.h"
#include "integration/ExportSAPCorvo.h"

// Sale recording's IDoc hook on a CORVO site: each sale line goes to SAP
// through the integration layer's exporter.
class ExportIDocSap : public ExportIDoc
{
public:
    explicit ExportIDocSap(Station& station)
        : m_export(station)
    {
    }

    void ExportToSapXML(const QString& numVente, const QString& designation, const QString& refFournisseur,
        const QString& nomService, int quantite) override
    {
        m_export.ExportToSapXML(numVente, designation, refFournisseur, nomService, quantite);
    }

private:
    ExportSAPCorvo m_export;
};
