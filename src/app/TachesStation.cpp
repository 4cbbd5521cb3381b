#include "app/TachesStation.h"

#include "core/Station.h"
#include "integration/ExportConsommation.h"
#include "integration/ImportSalaries.h"

TachesStation::TachesStation(Station& station, std::function<void()> alerteStock)
    : m_station(station)
    , m_alerteStock(std::move(alerteStock))
{
}

void TachesStation::VerifierAlertStock()
{
    m_alerteStock();
}

void TachesStation::TransfertSAPValdorian()
{
    ExportConsommation(m_station).TransfertSAPValdorian();
}

void TachesStation::ImportSalarieSAP()
{
    ImportSalaries(m_station).ImportSalarieSAP();
}

void TachesStation::ExportConsommationMeridiane()
{
    ExportConsommation(m_station).ExportConsommationMeridiane();
}

void TachesStation::ImportSalarieMeridiane()
{
    ImportSalaries(m_station).ImportSalarieMeridiane();
}
