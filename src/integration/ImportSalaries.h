#pragma once

#include "integration/LecteurClasseurIsole.h"

#include <QString>
#include <QStringList>

#include <functional>

class Station;

// The employee imports of the server station: the customer's personnel
// list, from the ERP table misc.EPI_Salaries (ImportSalarieSAP, through the
// ERP connection of section "Oracle") or from the workbook of section
// "Import " (ImportSalarieMeridiane, sheet "Rapport 1", .xls or .xlsx, read
// in a child process: LecteurClasseurIsole).
// Missing employees are added with default rights, known ones get a few
// fields refreshed; nobody is deleted.
//
// Every value reaches SQL bound: a cell holding a quote or a "%" is data.
// The lookups of services, sites and profiles have no size limit. Rows are
// written in transactions of a few hundred; an error ends the import, and
// the rows before it stay saved.
class ImportSalaries
{
public:
    // Rows read so far and rows to read.
    using Progression = std::function<void(qint64 fait, qint64 total)>;

    static constexpr const char* SectionImport = "Import ";
    static constexpr int TailleChaussure = 125;
    static constexpr int TailleMain = 130;
    static constexpr int SiteClasseur = 6968;

    explicit ImportSalaries(Station& station);

    void setProgression(Progression progression) { m_progression = std::move(progression); }
    // The child process that reads the workbook (tests give other programs and limits).
    void setLecteurClasseur(LecteurClasseurIsole::Reglages reglages) { m_lecteur = std::move(reglages); }

    // Each logs its errors under its own name and returns false.
    bool ImportSalarieSAP();
    bool ImportSalarieMeridiane();
    // The workbook import on a file given by hand.
    bool importerClasseur(const QString& chemin);

    // The workbook named by the settings.
    QString cheminClasseur() const;
    // A staff number as the ERP gives it, on at least four digits ("7" →
    // "0007"); empty when it is not a number.
    static QString matricule(const QVariant& noMatricule);

private:
    class Ecriture;

    Station& m_station;
    Progression m_progression;
    LecteurClasseurIsole::Reglages m_lecteur = LecteurClasseurIsole::Reglages::parDefaut();
};
