#include "integration/EchangeClasseur.h"

#include "integration/ClasseurExcel.h"

#include <QStringDecoder>

namespace {

const QByteArray Entete = QByteArrayLiteral("VOVIZUDE-CLASSEUR 1\n");
const QByteArray Fin = QByteArrayLiteral("FIN ");

void encoderCellule(const QString& cellule, QByteArray& sortie)
{
    for (const char c : cellule.toUtf8()) {
        switch (c) {
        case '\\':
            sortie += "\\\\";
            break;
        case '\t':
            sortie += "\\t";
            break;
        case '\n':
            sortie += "\\n";
            break;
        case '\r':
            sortie += "\\r";
            break;
        default:
            sortie += c;
        }
    }
}

// A cell may begin with U+FEFF: kept as the workbook has it, not dropped
// as a byte order mark.
QString texteCellule(const QByteArray& octets)
{
    QStringDecoder decodeur(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decodeur.decode(octets);
}

// The cells of one row line; false on an escape it does not know or past
// the bounds of columns and cells.
bool decoderLigne(QByteArrayView ligne, QStringList& cellules, qint64& total)
{
    // A row ends with a value: an empty line is an empty row.
    if (ligne.isEmpty())
        return true;
    QByteArray cellule;
    for (qsizetype i = 0; i <= ligne.size(); ++i) {
        if (i == ligne.size() || ligne[i] == '\t') {
            cellules << texteCellule(cellule);
            cellule.clear();
            if (cellules.size() > ClasseurExcel::ColonnesMax || ++total > ClasseurExcel::CellulesMax)
                return false;
            continue;
        }
        if (ligne[i] != '\\') {
            cellule += ligne[i];
            continue;
        }
        if (++i == ligne.size())
            return false;
        switch (ligne[i]) {
        case '\\':
            cellule += '\\';
            break;
        case 't':
            cellule += '\t';
            break;
        case 'n':
            cellule += '\n';
            break;
        case 'r':
            cellule += '\r';
            break;
        default:
            return false;
        }
    }
    return true;
}

} // namespace

namespace EchangeClasseur {

bool encoder(const QList<QStringList>& lignes, QByteArray& sortie, QString& erreur)
{
    sortie = Entete;
    for (const QStringList& ligne : lignes) {
        for (qsizetype c = 0; c < ligne.size(); ++c) {
            if (c > 0)
                sortie += '\t';
            encoderCellule(ligne[c], sortie);
        }
        sortie += '\n';
        // Cells share their texts in the table, not in the answer: a short
        // shared string repeated a million times is counted here.
        if (sortie.size() > TailleMax) {
            sortie.clear();
            erreur = QStringLiteral("feuille de plus de %1 octets une fois lue").arg(TailleMax);
            return false;
        }
    }
    sortie += Fin + QByteArray::number(lignes.size()) + '\n';
    return true;
}

bool decoder(const QByteArray& entree, QList<QStringList>& lignes, QString& erreur)
{
    lignes.clear();
    erreur = QStringLiteral("réponse du lecteur de classeurs incomplète ou mal formée");
    if (entree.size() > TailleMax + 64 || !entree.startsWith(Entete) || !entree.endsWith('\n'))
        return false;
    const qsizetype debutFin = entree.lastIndexOf('\n', entree.size() - 2) + 1;
    const QByteArrayView derniere = QByteArrayView(entree).sliced(debutFin).chopped(1);
    if (debutFin < Entete.size() || !derniere.startsWith(Fin))
        return false;
    bool nombre = false;
    const qint64 attendues = derniere.sliced(Fin.size()).toByteArray().toLongLong(&nombre);
    if (!nombre || attendues < 0 || attendues > ClasseurExcel::LignesMax)
        return false;
    qint64 cellules = 0;
    qsizetype debut = Entete.size();
    while (debut < debutFin) {
        const qsizetype finLigne = entree.indexOf('\n', debut);
        QStringList ligne;
        if (lignes.size() >= attendues || !decoderLigne(QByteArrayView(entree).sliced(debut, finLigne - debut), ligne, cellules)) {
            lignes.clear();
            return false;
        }
        lignes << ligne;
        debut = finLigne + 1;
    }
    if (lignes.size() != attendues) {
        lignes.clear();
        return false;
    }
    erreur.clear();
    return true;
}

} // namespace EchangeClasseur
