#pragma once

#include "distribution/ExportIDoc.h"
#include "integration/ExportSAPCorvoDiffere.h"

// Sale recording's IDoc hook on a CORVO site: each sale line's document is
// kept and posted in the background, so the employee is released as soon as
// the sale is recorded.
class ExportIDocSap : public ExportIDoc
{
public:
    explicit ExportIDocSap(Station& station, const JetonArret* arret = nullptr)
        : m_export(station, arret)
    {
    }

    void ExportToSapXML(const QString& numVente, const QString& designation, const QString& refFournisseur,
        const QString& nomService, int quantite) override
    {
        m_export.ExportToSapXML(numVente, designation, refFournisseur, nomService, quantite);
    }

    const ExportSAPCorvoDiffere& envois() const { return m_export; }

private:
    ExportSAPCorvoDiffere m_export;
};
