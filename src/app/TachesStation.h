#pragma once

#include "data/TachesQuotidiennes.h"

#include <functional>

class Station;

// The daily jobs the backup check starts: the stock-alert mail runs
// `alerteStock`; the ERP transfers (consumption exports, employee imports)
// run on this station.
class TachesStation : public TachesQuotidiennes
{
public:
    TachesStation(Station& station, std::function<void()> alerteStock);

    void VerifierAlertStock() override;
    void TransfertSAPValdorian() override;
    void ImportSalarieSAP() override;
    void ExportConsommationMeridiane() override;
    void ImportSalarieMeridiane() override;

private:
    Station& m_station;
    std::function<void()> m_alerteStock;
};
