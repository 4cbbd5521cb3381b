#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Reads one sheet of an Excel workbook as rows of texts: .xls (BIFF, through
// FreeXL) or .xlsx (a zip of XML parts, through QuaZip), told apart by the
// file's first bytes, not by its name. Numbers are written without a
// trailing ".0"; empty cells and rows missing from the file are empty texts,
// so row i of the result is row i + 1 of the sheet.
//
// A workbook comes from outside: past one of the bounds below it is refused
// before it can take the memory or the time of the process reading it.
namespace ClasseurExcel {

// Bytes of the workbook file.
constexpr qint64 TailleFichierMax = 64 * 1024 * 1024;
// Bytes of one part of an .xlsx once uncompressed (sheet, shared strings, ...).
constexpr qint64 TaillePartieMax = 64 * 1024 * 1024;
// Rows and columns a cell may be in: Excel's own maxima (row 1048576,
// column XFD); an .xls (BIFF8) stops at 65536 rows and 256 columns.
constexpr int LignesMax = 1048576;
constexpr int ColonnesMax = 16384;
constexpr int LignesMaxXls = 65536;
constexpr int ColonnesMaxXls = 256;
// Cells the resulting table may hold, empty ones on the left of a value
// included (the widths of its rows added up).
constexpr qint64 CellulesMax = 4 * 1024 * 1024;
// Entries of the shared-string table of an .xlsx.
constexpr int ChainesPartageesMax = 1048576;

// False with `erreur` set when the file is not a workbook, has no sheet of
// that name (compared without regard to case) or goes past a bound.
bool lireFeuille(const QString& chemin, const QString& feuille, QList<QStringList>& lignes, QString& erreur);

} // namespace ClasseurExcel
