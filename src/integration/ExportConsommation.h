#pragma once

#include "core/JetonArret.h"

#include <QDate>
#include <QString>

#include <functional>

class QSqlError;
class Station;

// The nightly consumption exports to the customer's ERP: every sale line not
// yet exported goes into ExportSAP/ExportSAP.CSV of the station folder
// (windows-1252, CR LF, a heading line, fields joined by ";"), the previous
// file goes to ExportSAP/Archives, and the lines written are marked
// (DetailVente.TransfertOK = 1).
//
// - The file is written under a temporary name and renamed once complete:
//   the ERP never fetches half a file, and a failed run leaves the previous
//   file where it was.
// - The lines marked are exactly the lines written (by their sale number):
//   not the lines another cabinet records meanwhile, nor lines the query
//   left out.
// - MERIDIANE uploads the file by FTP first, under a temporary remote name
//   (NomFichierExport + ".part") renamed to NomFichierExport once complete:
//   the ERP never fetches a partial file. A failed upload leaves the lines
//   unmarked, so the next run sends them again.
// - The previous file is archived as ExportSAP + yyyyMMdd + ".csv" of the
//   day of the run, "-2", "-3" … added when that name is taken: no archive
//   ever replaces another.
// - Lines waiting for export that the query leaves out (a sale whose
//   employee's badge has changed since: the query joins on the current
//   badge) stay unmarked and are named, with their sale numbers, in the
//   error log at every run, until someone deals with them.
// - A stop (setArret) ends the upload at once and marks nothing.
//
// Dates and decimals take the form of the locale named by the key "Locale"
// of section "Export " (default fr_FR: 07/12/2026 14:03:22, the time left out
// at midnight, decimal comma). A ";" or a line break inside a value would
// shift the ERP's columns: it is written as "," or a blank.
class ExportConsommation
{
public:
    // Lines written so far and lines to write.
    using Progression = std::function<void(qint64 fait, qint64 total)>;

    static constexpr const char* SectionExport = "Export ";

    explicit ExportConsommation(Station& station);

    void setProgression(Progression progression) { m_progression = std::move(progression); }
    // Set to true from any thread to stop the run.
    void setArret(const JetonArret* arret) { m_arret = arret; }
    // The text of the last error logged, for the record of the night.
    QString derniereErreur() const { return m_derniereErreur; }

    // Both log their errors under their own name and return false.
    bool TransfertSAPValdorian();
    bool ExportConsommationMeridiane();

    // "ExportSAP" + yyyyMMdd + ".csv", then "ExportSAP" + yyyyMMdd + "-N.csv" (N ≥ 2).
    static QString nomArchive(const QDate& jour, int rang = 1);
    static constexpr const char* SuffixeProvisoire = ".part";
    QString dossierExport() const;

private:
    bool exporter(const QString& contexte, const QString& requete, const QString& condition, bool deposer);
    bool ecrireFichier(const QString& contexte, const QString& requete, QList<qint64>& ventes);
    bool attendues(const QString& contexte, const QString& condition, QList<qint64>& ventes) const;
    void signalerLaissees(const QString& contexte, const QList<qint64>& attendues, const QList<qint64>& ecrites) const;
    bool arrete() const { return m_arret && m_arret->demande(); }
    bool archiverPrecedent(const QString& contexte) const;
    bool deposer(const QString& contexte, const QString& fichier) const;
    bool marquer(const QString& contexte, const QString& condition, const QList<qint64>& ventes) const;
    qint64 compter(const QString& requete) const;
    void erreur(const QString& contexte, const QString& texte) const;
    void erreurBase(const QString& contexte, const QSqlError& e) const;

    Station& m_station;
    Progression m_progression;
    const JetonArret* m_arret = nullptr;
    mutable QString m_derniereErreur;
};
