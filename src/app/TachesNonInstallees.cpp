#include "app/TachesNonInstallees.h"

#include "core/JournalErreurs.h"

TachesNonInstallees::TachesNonInstallees(const JournalErreurs& journal, std::function<void()> alerteStock)
    : m_journal(journal)
    , m_alerteStock(std::move(alerteStock))
{
}

void TachesNonInstallees::signaler(const char* tache) const
{
    m_journal.EcrireErreur(QLatin1String(tache), QStringLiteral("Tache non installee sur cette station"));
}

void TachesNonInstallees::VerifierAlertStock()
{
    m_alerteStock();
}

void TachesNonInstallees::TransfertSAPValdorian()
{
    signaler("TransfertSAP");
}

void TachesNonInstallees::ImportSalarieSAP()
{
    signaler("ImportSalarieSAP");
}

void TachesNonInstallees::ExportConsommationMeridiane()
{
    signaler("ExportConsommation");
}

void TachesNonInstallees::ImportSalarieMeridiane()
{
    signaler("ImportSalarie");
}
