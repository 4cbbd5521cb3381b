/*
 * Runs the four ERP transfers synchronously on the calling thread, each through a fresh
 * ExportConsommation or ImportSalaries built on the station. VerifierAlertStock only writes one
 * line to the error log.
 */
#include "app/TachesNonInstallees.h"

#include "core/JournalErreurs.h"
#include "core/Station.h"
#include "integration/ExportConsommation.h"
#include "integration/ImportSalaries.h"

TachesNonInstallees::TachesNonInstallees(Station& station)
    : m_station(station)
{
}

void TachesNonInstallees::signaler(const char* tache) const
{
    // The job's own name heads the error-log line.
    m_station.journal().EcrireErreur(QLatin1String(tache), QStringLiteral("Tache non installee sur cette station"));
}

void TachesNonInstallees::VerifierAlertStock()
{
    signaler("VerifierAlertStock");
}

void TachesNonInstallees::TransfertSAPValdorian()
{
    ExportConsommation(m_station).TransfertSAPValdorian();
}

void TachesNonInstallees::ImportSalarieSAP()
{
    ImportSalaries(m_station).ImportSalarieSAP();
}

void TachesNonInstallees::ExportConsommationMeridiane()
{
    ExportConsommation(m_station).ExportConsommationMeridiane();
}

void TachesNonInstallees::ImportSalarieMeridiane()
{
    ImportSalaries(m_station).ImportSalarieMeridiane();
}
