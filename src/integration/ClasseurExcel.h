#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Reads one sheet of an Excel workbook as rows of texts: .xls (BIFF, through
// FreeXL) or .xlsx (a zip of XML parts, through QuaZip), told apart by the
// file's first bytes, not by its name. Numbers are written without a
// trailing ".0"; empty cells and rows missing from the file are empty texts,
// so row i of the result is row i + 1 of the sheet.
namespace ClasseurExcel {

// False with `erreur` set when the file is not a workbook or has no sheet of
// that name (compared without regard to case).
bool lireFeuille(const QString& chemin, const QString& feuille, QList<QStringList>& lignes, QString& erreur);

} // namespace ClasseurExcel
