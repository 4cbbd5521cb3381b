#pragma once

#include "data/TachesQuotidiennes.h"

class JournalErreurs;

// The daily jobs of the integration layer (stock-alert mail, SAP and
// employee transfers) on a station that has none of them yet: each job due
// leaves one line in the error log, under its own name, instead of running.
class TachesNonInstallees : public TachesQuotidiennes
{
public:
    explicit TachesNonInstallees(const JournalErreurs& journal);

    void VerifierAlertStock() override;
    void TransfertSAPValdorian() override;
    void ImportSalarieSAP() override;
    void ExportConsommationMeridiane() override;
    void ImportSalarieMeridiane() override;

private:
    void signaler(const char* tache) const;

    const JournalErreurs& m_journal;
};
