#pragma once

#include "gestion/ContexteGestion.h"
#include "gestion/PageGestion.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

// Salariés, import: an HR workbook (.xls or .xlsx) sent from the browser is
// imported by the station program itself (`vovizude --dossier D --importer
// F`, beside this program), the very import the station runs, in a child
// process: the back office keeps serving meanwhile, the page shows the
// import's progress and then its report. One import at a time.
class PageImportSalaries : public PageGestion
{
public:
    static constexpr qint64 TailleMax = 10 * 1024 * 1024;
    static constexpr int DureeMaxMs = 10 * 60 * 1000;

    // `dossier`: the station folder; `programme`: the station program.
    PageImportSalaries(ContexteGestion& contexte, const QString& dossier, const QString& programme);
    ~PageImportSalaries() override;

    QString chemin() const override { return QStringLiteral("/import"); }
    Domaine domaine() const override { return Domaine::Salaries; }
    QHttpServerResponse afficher(const RequeteGestion& requete, const Sessions::Session& session) override;
    QHttpServerResponse modifier(const RequeteGestion& requete, const Sessions::Session& session) override;

    // The workbook's extension from its first bytes ("xls", "xlsx"); empty
    // when they are neither.
    static QString extension(const QByteArray& octets);

private:
    QHttpServerResponse page(const Sessions::Session& session, const QString& message, bool erreur,
        QHttpServerResponse::StatusCode statut = QHttpServerResponse::StatusCode::Ok);
    void termine();

    ContexteGestion& m_contexte;
    const QString m_dossier;
    const QString m_programme;
    std::unique_ptr<QProcess> m_processus;
    std::unique_ptr<QTemporaryDir> m_depot;
    QTimer m_delai;
    QString m_compte;
    QString m_nomClasseur;
    QByteArray m_sortie;
    QString m_issue;
};
