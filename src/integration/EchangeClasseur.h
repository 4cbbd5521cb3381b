#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The table of a sheet as the workbook reader's child process hands it to
// the station on its standard output: UTF-8 text, a first line naming the
// format, one line per row with its cells separated by tabs (a backslash,
// tab, line feed or carriage return inside a cell written \\, \t, \n, \r),
// and a last line "FIN <rows>" that tells a whole answer from a cut one.
// The station reads it as hostile as the workbook: within the reader's
// bounds of rows, columns and cells.
namespace EchangeClasseur {

// The longest answer, in bytes.
constexpr qint64 TailleMax = 64 * 1024 * 1024;

// False with `erreur` set when the answer would be longer than TailleMax.
bool encoder(const QList<QStringList>& lignes, QByteArray& sortie, QString& erreur);
// False with `erreur` set unless `entree` is one whole answer within the bounds.
bool decoder(const QByteArray& entree, QList<QStringList>& lignes, QString& erreur);

} // namespace EchangeClasseur
