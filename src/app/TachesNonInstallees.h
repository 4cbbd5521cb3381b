#pragma once

#include "data/TachesQuotidiennes.h"

class Station;

// The daily jobs the backup check starts. The ERP transfers run for real
// (consumption exports, employee imports); the stock-alert mail has no
// implementation on this station yet and leaves one line in the error log,
// under its own name, instead of running.
class TachesNonInstallees : public TachesQuotidiennes
{
public:
    explicit TachesNonInstallees(Station& station);

    void VerifierAlertStock() override;
    void TransfertSAPValdorian() override;
    void ImportSalarieSAP() override;
    void ExportConsommationMeridiane() override;
    void ImportSalarieMeridiane() override;

private:
    void signaler(const char* tache) const;

    Station& m_station;
};
