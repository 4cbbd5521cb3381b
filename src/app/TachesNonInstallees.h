#pragma once

#include "data/TachesQuotidiennes.h"

#include <functional>

class JournalErreurs;

// The daily jobs of the station: the stock-alert mail runs `alerteStock`;
// the SAP and employee transfers are not installed yet: each one due leaves
// one line in the error log, under its own name, instead of running.
class TachesNonInstallees : public TachesQuotidiennes
{
public:
    TachesNonInstallees(const JournalErreurs& journal, std::function<void()> alerteStock);

    void VerifierAlertStock() override;
    void TransfertSAPValdorian() override;
    void ImportSalarieSAP() override;
    void ExportConsommationMeridiane() override;
    void ImportSalarieMeridiane() override;

private:
    void signaler(const char* tache) const;

    const JournalErreurs& m_journal;
    std::function<void()> m_alerteStock;
};
