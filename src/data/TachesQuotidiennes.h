#pragma once

#include <QString>

#include <functional>

// The jobs the daily check starts; the integration layer implements them
// and the application hands them to Sauvegarde.
class TachesQuotidiennes
{
public:
    enum class Tache
    {
        // The stock-alert mail, every station, once a day.
        VerifierAlertStock,
        // Nightly, on the server station, before the backup:
        // TransfertSAP with the VALDORIAN variant.
        TransfertSAPValdorian,
        // TransfertSAP without it: employees from the ERP.
        ImportSalarieSAP,
        // No TransfertSAP, MERIDIANE variant: consumption export, then employees from the workbook.
        ExportConsommationMeridiane,
        ImportSalarieMeridiane,
    };

    // How a job ended: done, or failed with the reason.
    using Fin = std::function<void(bool reussi, const QString& raison)>;

    virtual ~TachesQuotidiennes() = default;

    // Starts `tache`. `fin` is called once, on the caller's thread: before
    // this returns for a job run in place, from the event loop for one run on
    // a worker. A job cut by a stop does not call it: it is simply not done.
    // May throw; the caller counts that as a failure.
    virtual void lancer(Tache tache, Fin fin) = 0;

    static QString nom(Tache tache)
    {
        switch (tache) {
        case Tache::VerifierAlertStock:
            return QStringLiteral("VerifierAlertStock");
        case Tache::TransfertSAPValdorian:
            return QStringLiteral("TransfertSAPValdorian");
        case Tache::ImportSalarieSAP:
            return QStringLiteral("ImportSalarieSAP");
        case Tache::ExportConsommationMeridiane:
            return QStringLiteral("ExportConsommationMeridiane");
        case Tache::ImportSalarieMeridiane:
            return QStringLiteral("ImportSalarieMeridiane");
        }
        return {};
    }
};
