/*
 * Reads one sheet of a workbook into rows of text. lireFeuille checks the file's size and first
 * bytes, then hands the path to one of two readers. lireXls walks every cell within the sheet's
 * dimensions through FreeXL. lireXlsx reads zip parts through QuaZip: workbook.xml and its
 * relations lead to the sheet part, then the shared strings, then the cells. Both readers write
 * through a Tableau, which enforces the row, column and cell bounds and widens a row only as far
 * as its last non-empty cell. Numbers from both formats are formatted by texteNombre.
 */
#include "integration/ClasseurExcel.h"

#include <QFile>
#include <QXmlStreamReader>

#include <quazip.h>
#include <quazipfile.h>

#include <freexl.h>

#include <cmath>

namespace {

// A whole value below 1e15 in magnitude prints as an integer (3.0 gives "3"); anything else,
// infinities and NaN included, uses 15 significant digits (2.5 gives "2.5"). The bound keeps the
// cast to qint64 in range.
QString texteNombre(double valeur)
{
    if (std::isfinite(valeur) && valeur == std::trunc(valeur) && std::fabs(valeur) < 1e15)
        return QString::number(static_cast<qint64>(valeur));
    return QString::number(valeur, 'g', 15);
}

// The rows read so far, grown only within the bounds.
class Tableau
{
public:
    // Keeps a reference to the caller's rows, so that list must outlive the table; both maxima are
    // exclusive bounds on 0-based indexes.
    Tableau(QList<QStringList>& lignes, int lignesMax, int colonnesMax)
        : m_lignes(lignes)
        , m_lignesMax(lignesMax)
        , m_colonnesMax(colonnesMax)
    {
    }

    // Puts one 0-based cell; false with erreur set past the bounds or the cell budget. Bounds are
    // tested before the empty test, so even an empty cell outside the sheet fails.
    bool placer(qint64 ligne, qint64 colonne, const QString& valeur, QString& erreur)
    {
        if (ligne < 0 || colonne < 0 || ligne >= m_lignesMax || colonne >= m_colonnesMax) {
            // The message shows 1-based positions, as a user sees the sheet.
            erreur = QStringLiteral("cellule hors de la feuille (ligne %1, colonne %2 ; au plus %3 lignes et %4 colonnes)")
                         .arg(ligne + 1)
                         .arg(colonne + 1)
                         .arg(m_lignesMax)
                         .arg(m_colonnesMax);
            return false;
        }
        // An empty value neither widens nor creates a row, so trailing empty cells never appear in
        // the result.
        if (valeur.isEmpty())
            return true;
        const qsizetype largeur = ligne < m_lignes.size() ? m_lignes[ligne].size() : 0;
        if (colonne >= largeur) {
            // Only widening counts: in a row 2 wide, a value at column 4 adds 3 cells (two empties
            // and the value); writing within the width adds nothing.
            m_cellules += colonne + 1 - largeur;
            if (m_cellules > ClasseurExcel::CellulesMax) {
                erreur = QStringLiteral("plus de %1 cellules").arg(ClasseurExcel::CellulesMax);
                return false;
            }
        }
        // Rows skipped on the way become empty lists and add nothing to the count, since only row
        // widths are summed.
        if (m_lignes.size() <= ligne)
            m_lignes.resize(ligne + 1);
        QStringList& cellules = m_lignes[ligne];
        if (cellules.size() <= colonne)
            cellules.resize(colonne + 1);
        cellules[colonne] = valeur;
        return true;
    }

private:
    QList<QStringList>& m_lignes;
    int m_lignesMax;
    int m_colonnesMax;
    // Sum of the widths given to rows so far, compared with CellulesMax.
    qint64 m_cellules = 0;
};

// --- .xls ---------------------------------------------------------------

QString texteCellule(const FreeXL_CellValue& cellule)
{
    // Integers and doubles are formatted; text, shared-string, date and time cells all take
    // text_value, and a null one gives an empty text; any other kind is empty.
    switch (cellule.type) {
    case FREEXL_CELL_INT:
        return QString::number(cellule.value.int_value);
    case FREEXL_CELL_DOUBLE:
        return texteNombre(cellule.value.double_value);
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME:
        return cellule.value.text_value ? QString::fromUtf8(cellule.value.text_value) : QString();
    default:
        return {};
    }
}

// The index of the sheet of that name; -1 when none.
int indexFeuilleXls(const void* classeur, const QString& feuille)
{
    unsigned int nombre = 0;
    if (freexl_get_info(classeur, FREEXL_BIFF_SHEET_COUNT, &nombre) != FREEXL_OK)
        return -1;
    // Sheet indexes go to FreeXL as unsigned short, so the search stops at 0xffff whatever count
    // is reported.
    for (unsigned int i = 0; i < nombre && i <= 0xffff; ++i) {
        const char* nom = nullptr;
        if (freexl_get_worksheet_name(classeur, static_cast<unsigned short>(i), &nom) == FREEXL_OK && nom
            && QString::fromUtf8(nom).compare(feuille, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

bool lireCellulesXls(const void* classeur, const QString& feuille, QList<QStringList>& lignes, QString& erreur)
{
    const int index = indexFeuilleXls(classeur, feuille);
    unsigned int hauteur = 0;
    unsigned short largeur = 0;
    // A sheet not found, or one that cannot be selected or sized, gets the same message.
    if (index < 0 || freexl_select_active_worksheet(classeur, static_cast<unsigned short>(index)) != FREEXL_OK
        || freexl_worksheet_dimensions(classeur, &hauteur, &largeur) != FREEXL_OK) {
        erreur = QStringLiteral("feuille %1 absente").arg(feuille);
        return false;
    }
    // The reported dimensions are refused before any cell is read, so the loops never go past
    // 65536 rows by 256 columns.
    if (hauteur > static_cast<unsigned int>(ClasseurExcel::LignesMaxXls) || largeur > ClasseurExcel::ColonnesMaxXls) {
        erreur = QStringLiteral("feuille de %1 lignes et %2 colonnes (au plus %3 et %4 dans un .xls)")
                     .arg(hauteur)
                     .arg(largeur)
                     .arg(ClasseurExcel::LignesMaxXls)
                     .arg(ClasseurExcel::ColonnesMaxXls);
        return false;
    }
    Tableau tableau(lignes, ClasseurExcel::LignesMaxXls, ClasseurExcel::ColonnesMaxXls);
    for (unsigned int l = 0; l < hauteur; ++l) {
        for (unsigned short c = 0; c < largeur; ++c) {
            FreeXL_CellValue cellule;
            // A cell FreeXL fails to return is skipped and stays empty; only a bound reached in
            // placer stops the read.
            if (freexl_get_cell_value(classeur, l, c, &cellule) == FREEXL_OK && !tableau.placer(l, c, texteCellule(cellule), erreur))
                return false;
        }
    }
    return true;
}

bool lireXls(const QString& chemin, const QString& feuille, QList<QStringList>& lignes, QString& erreur)
{
    const void* classeur = nullptr;
    const bool ouvert = freexl_open(QFile::encodeName(chemin).constData(), &classeur) == FREEXL_OK;
    // An erreur set by lireCellulesXls is kept; the generic text is used only when the file did
    // not open.
    const bool lu = ouvert && lireCellulesXls(classeur, feuille, lignes, erreur);
    if (!ouvert)
        erreur = QStringLiteral("classeur .xls illisible");
    freexl_close(classeur);
    return lu;
}

// --- .xlsx --------------------------------------------------------------

// A part of the zip, read up to TaillePartieMax bytes: the sizes the zip
// announces are not trusted, the bytes that inflate are counted.
bool lirePartie(QuaZip& zip, const QString& nom, QByteArray& contenu, QString& erreur)
{
    contenu.clear();
    // A missing part returns false with erreur untouched, which callers take as absent rather than
    // too large.
    if (!zip.setCurrentFile(nom, QuaZip::csInsensitive))
        return false;
    QuaZipFile partie(&zip);
    if (!partie.open(QIODevice::ReadOnly))
        return false;
    char bloc[64 * 1024];
    qint64 lus = 0;
    while ((lus = partie.read(bloc, sizeof bloc)) > 0) {
        // Checked before appending, so contenu never holds more than TaillePartieMax bytes.
        if (contenu.size() + lus > ClasseurExcel::TaillePartieMax) {
            erreur = QStringLiteral("partie %1 de plus de %2 octets").arg(nom).arg(ClasseurExcel::TaillePartieMax);
            contenu.clear();
            return false;
        }
        contenu.append(bloc, lus);
    }
    partie.close();
    // read returns -1 on an inflate failure, so success needs the loop to end on 0 and the zip to
    // report no error.
    return lus == 0 && partie.getZipError() == UNZ_OK;
}

// The text of every <t> under the current element (rich text runs joined;
// phonetic runs left out).
QString texteElement(QXmlStreamReader& xml)
{
    QString texte;
    // The element the reader is on when called; reading stops at its end tag, or when the reader
    // fails or reaches the end.
    const QString nomFin = xml.name().toString();
    // Depth inside rPh elements: any <t> at a depth above 0 is phonetic and skipped.
    int phonetique = 0;
    while (xml.readNext() != QXmlStreamReader::Invalid) {
        if (xml.isEndElement() && xml.name() == nomFin)
            break;
        if (xml.isStartElement() && xml.name() == QLatin1String("rPh"))
            ++phonetique;
        else if (xml.isEndElement() && xml.name() == QLatin1String("rPh"))
            --phonetique;
        else if (xml.isStartElement() && xml.name() == QLatin1String("t") && phonetique == 0)
            texte += xml.readElementText();
    }
    return texte;
}

// One entry per <si>, in document order, because cells of type s refer to them by position. The
// cap is tested before adding, so at most ChainesPartageesMax entries are kept.
bool chainesPartagees(const QByteArray& contenu, QStringList& chaines, QString& erreur)
{
    QXmlStreamReader xml(contenu);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("si"))
            continue;
        if (chaines.size() >= ClasseurExcel::ChainesPartageesMax) {
            erreur = QStringLiteral("plus de %1 chaînes partagées").arg(ClasseurExcel::ChainesPartageesMax);
            return false;
        }
        chaines << texteElement(xml);
    }
    return true;
}

// The part of the sheet named `feuille`: workbook.xml gives its relation
// id, the workbook's relations give the part.
QString partieFeuille(QuaZip& zip, const QString& feuille, QString& erreur)
{
    QByteArray classeur;
    QByteArray relations;
    // Either part missing gives an empty path, which the caller reports as an absent sheet.
    if (!lirePartie(zip, QStringLiteral("xl/workbook.xml"), classeur, erreur)
        || !lirePartie(zip, QStringLiteral("xl/_rels/workbook.xml.rels"), relations, erreur))
        return {};
    QString id;
    QXmlStreamReader xml(classeur);
    while (!xml.atEnd() && id.isEmpty()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("sheet")
            && xml.attributes().value(QLatin1String("name")).compare(feuille, Qt::CaseInsensitive) == 0) {
            // The relation id sits in another namespace (r:id); name() is its local part, so any
            // prefix matches.
            for (const QXmlStreamAttribute& a : xml.attributes()) {
                if (a.name() == QLatin1String("id"))
                    id = a.value().toString();
            }
        }
    }
    if (id.isEmpty())
        return {};
    QXmlStreamReader rels(relations);
    while (!rels.atEnd()) {
        if (rels.readNext() == QXmlStreamReader::StartElement && rels.name() == QLatin1String("Relationship")
            && rels.attributes().value(QLatin1String("Id")) == id) {
            const QString cible = rels.attributes().value(QLatin1String("Target")).toString();
            // An absolute target loses its leading slash, a relative one is taken from xl/:
            // "/xl/worksheets/sheet1.xml" and "worksheets/sheet1.xml" both give
            // "xl/worksheets/sheet1.xml".
            return cible.startsWith(QLatin1Char('/')) ? cible.mid(1) : QStringLiteral("xl/") + cible;
        }
    }
    return {};
}

// "12" → 12; -1 unless it is 1 to 7 ASCII digits (rows stop at 1048576).
qint64 numeroLigne(QStringView texte)
{
    // Seven digits hold every row up to 1048576 with no overflow; "0" gives 0 and is left for
    // callers to refuse.
    if (texte.isEmpty() || texte.size() > 7)
        return -1;
    qint64 numero = 0;
    for (const QChar c : texte) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
        numero = numero * 10 + (c.unicode() - '0');
    }
    return numero;
}

// "BC12" → column 54, row 11 (both from 0). A reference has one to three
// ASCII letters (columns stop at XFD) then its row number.
bool position(QStringView reference, qint64& ligne, qint64& colonne)
{
    qint64 lettres = 0;
    qsizetype i = 0;
    // At most three letters are taken; a fourth is passed on to numeroLigne, which then fails.
    for (; i < reference.size() && i < 3; ++i) {
        const char16_t c = QChar(reference[i]).toUpper().unicode();
        if (c < u'A' || c > u'Z')
            break;
        // Base 26 with A = 1: "BC" gives 2 × 26 + 3 = 55. "ZZZ" reaches 18278, past ColonnesMax,
        // and is refused later by placer.
        lettres = lettres * 26 + (c - u'A' + 1);
    }
    const qint64 numero = numeroLigne(reference.mid(i));
    // No letters, or a row part that is missing, not all digits, or 0 (as in "A0"), makes the
    // reference unreadable.
    if (i == 0 || numero < 1)
        return false;
    colonne = lettres - 1;
    ligne = numero - 1;
    return true;
}

// The cells of the sheet part into the table.
bool lireCellulesXlsx(const QByteArray& contenu, const QStringList& chaines, QList<QStringList>& lignes, QString& erreur)
{
    Tableau tableau(lignes, ClasseurExcel::LignesMax, ClasseurExcel::ColonnesMax);
    QXmlStreamReader xml(contenu);
    // Carried over for rows and cells without an r attribute: such a row follows the previous row,
    // and such a cell follows the previous cell of its row.
    qint64 ligneCourante = -1;
    qint64 colonneSuivante = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("row")) {
            const QStringView r = xml.attributes().value(QLatin1String("r"));
            // r="5" gives row 4; an unreadable r gives -1 - 1 = -2, which the test below refuses.
            ligneCourante = r.isEmpty() ? ligneCourante + 1 : numeroLigne(r) - 1;
            colonneSuivante = 0;
            if (ligneCourante < 0 || ligneCourante >= ClasseurExcel::LignesMax) {
                erreur = QStringLiteral("ligne %1 hors de la feuille (au plus %2)").arg(r.isEmpty() ? QString::number(ligneCourante + 1) : r.toString()).arg(ClasseurExcel::LignesMax);
                return false;
            }
            continue;
        }
        if (xml.name() != QLatin1String("c"))
            continue;
        qint64 ligne = ligneCourante;
        qint64 colonne = colonneSuivante;
        const QStringView reference = xml.attributes().value(QLatin1String("r"));
        // A reference that is given must parse; only its first 20 characters go into the message.
        if (!reference.isEmpty() && !position(reference, ligne, colonne)) {
            erreur = QStringLiteral("cellule %1 illisible").arg(reference.left(20).toString());
            return false;
        }
        // Taken from the parsed position, so a cell without r that follows C5 lands in column D
        // (index 3).
        colonneSuivante = colonne + 1;
        const QString type = xml.attributes().value(QLatin1String("t")).toString();
        QString valeur;
        // Walks the children of <c> up to its end tag; only <v> and <is> are used, and others such
        // as <f> are passed over.
        while (!(xml.readNext() == QXmlStreamReader::EndElement && xml.name() == QLatin1String("c")) && !xml.atEnd()) {
            if (!xml.isStartElement())
                continue;
            if (xml.name() == QLatin1String("v")) {
                const QString v = xml.readElementText();
                // Type s is an index into the shared strings, and an index outside the list gives
                // an empty text. str, e and b keep the raw text; anything else is read as a number
                // and reformatted, so "3.0" and "3" both give "3".
                if (type == QLatin1String("s"))
                    valeur = chaines.value(v.toInt());
                else if (type == QLatin1String("str") || type == QLatin1String("e") || type == QLatin1String("b"))
                    valeur = v;
                else
                    valeur = texteNombre(v.toDouble());
            } else if (xml.name() == QLatin1String("is")) {
                valeur = texteElement(xml);
            }
        }
        // Called for empty values too, so that a cell outside the sheet still fails.
        if (!tableau.placer(ligne, colonne, valeur, erreur))
            return false;
    }
    // A malformed document ends the outer loop through atEnd; here it becomes a failure.
    if (xml.hasError()) {
        erreur = QStringLiteral("feuille illisible: ") + xml.errorString();
        return false;
    }
    return true;
}

bool lireXlsx(const QString& chemin, const QString& feuille, QList<QStringList>& lignes, QString& erreur)
{
    QuaZip zip(chemin);
    if (!zip.open(QuaZip::mdUnzip)) {
        erreur = QStringLiteral("classeur .xlsx illisible");
        return false;
    }
    const QString partie = partieFeuille(zip, feuille, erreur);
    QByteArray contenu;
    // partieFeuille leaves erreur empty when the sheet is not listed, and lirePartie does the same
    // when the part is missing. Both cases get the absent-sheet text, while a size failure keeps
    // its own.
    if (partie.isEmpty() || !lirePartie(zip, partie, contenu, erreur)) {
        if (erreur.isEmpty())
            erreur = QStringLiteral("feuille %1 absente").arg(feuille);
        return false;
    }
    QByteArray partagees;
    QStringList chaines;
    // Shared strings are optional: a missing part leaves chaines empty and erreur unset. An
    // oversized part or too many entries sets erreur, which stops the read before any cell.
    if (lirePartie(zip, QStringLiteral("xl/sharedStrings.xml"), partagees, erreur))
        chainesPartagees(partagees, chaines, erreur);
    return erreur.isEmpty() && lireCellulesXlsx(contenu, chaines, lignes, erreur);
}

} // namespace

namespace ClasseurExcel {

bool lireFeuille(const QString& chemin, const QString& feuille, QList<QStringList>& lignes, QString& erreur)
{
    // Cleared first, so a failure never leaves rows or a message from an earlier call.
    lignes.clear();
    erreur.clear();
    QFile fichier(chemin);
    if (!fichier.open(QIODevice::ReadOnly)) {
        erreur = QStringLiteral("fichier illisible: ") + chemin;
        return false;
    }
    // The size is refused before any parser sees the file.
    if (fichier.size() > TailleFichierMax) {
        erreur = QStringLiteral("fichier de plus de %1 octets").arg(TailleFichierMax);
        return false;
    }
    // Eight bytes cover both signatures; the file is closed because each reader opens the path
    // again itself.
    const QByteArray debut = fichier.read(8);
    fichier.close();
    // This eight-byte prefix sends the file to the FreeXL reader and the zip local-header prefix
    // sends it to the .xlsx reader; any other start is refused, whatever the file's name.
    if (debut.startsWith(QByteArray::fromHex("d0cf11e0a1b11ae1")))
        return lireXls(chemin, feuille, lignes, erreur);
    if (debut.startsWith("PK\x03\x04"))
        return lireXlsx(chemin, feuille, lignes, erreur);
    erreur = QStringLiteral("ce n'est pas un classeur Excel");
    return false;
}

} // namespace ClasseurExcel
