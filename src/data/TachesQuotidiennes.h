#pragma once

// The jobs the daily check starts; the integration layer implements them
// and the application hands them to Sauvegarde.
class TachesQuotidiennes
{
public:
    virtual ~TachesQuotidiennes() = default;

    // The stock-alert mail, every station, once a day.
    virtual void VerifierAlertStock() = 0;
    // Nightly, on the server station, before the backup:
    // TransfertSAP with the VALDORIAN variant.
    virtual void TransfertSAPValdorian() = 0;
    // TransfertSAP without it: employees from the ERP.
    virtual void ImportSalarieSAP() = 0;
    // No TransfertSAP, MERIDIANE variant: consumption export, then employees from the workbook.
    virtual void ExportConsommationMeridiane() = 0;
    virtual void ImportSalarieMeridiane() = 0;
};
