#include "app/TachesNonInstallees.h"

#include "core/JournalErreurs.h"

TachesNonInstallees::TachesNonInstallees(const JournalErreurs& journal)
    : m_journal(journal)
{
}

void TachesNonInstallees::signaler(const char* tache) const
{
    m_journal.EcrireErreur(QLatin1String(tache), QStringLiteral("Tache non installee sur cette station"));
}

void TachesNonInstallees::VerifierAlertStock()
{
    signaler("VerifierAlertStock");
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
