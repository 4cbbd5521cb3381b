#pragma once

#include <QDate>
#include <QString>

#include <functional>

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
// - MERIDIANE uploads the file by FTP first; a failed upload leaves the lines
//   unmarked, so the next night sends them again.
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

    // Both log their errors under their own name and return false.
    bool TransfertSAPValdorian();
    bool ExportConsommationMeridiane();

    // "ExportSAP" + month + day + ".csv", no leading zeros.
    static QString nomArchive(const QDate& jour);
    QString dossierExport() const;

private:
    bool exporter(const QString& contexte, const QString& requete, const QString& condition, bool deposer);
    bool ecrireFichier(const QString& contexte, const QString& requete, QList<qint64>& ventes);
    bool archiverPrecedent(const QString& contexte) const;
    bool deposer(const QString& contexte, const QString& fichier) const;
    bool marquer(const QString& contexte, const QString& condition, const QList<qint64>& ventes) const;
    qint64 compter(const QString& requete) const;
    void erreur(const QString& contexte, const QString& texte) const;

    Station& m_station;
    Progression m_progression;
};
