#include "integration/ClasseurExcel.h"

#include <QFile>
#include <QHash>
#include <QXmlStreamReader>

#include <quazip.h>
#include <quazipfile.h>

#include <freexl.h>

#include <cmath>

namespace {

QString texteNombre(double valeur)
{
    if (std::isfinite(valeur) && valeur == std::trunc(valeur) && std::fabs(valeur) < 1e15)
        return QString::number(static_cast<qint64>(valeur));
    return QString::number(valeur, 'g', 15);
}

void placer(QList<QStringList>& lignes, int ligne, int colonne, const QString& valeur)
{
    if (ligne < 0 || colonne < 0 || valeur.isEmpty())
        return;
    while (lignes.size() <= ligne)
        lignes.append(QStringList());
    QStringList& cellules = lignes[ligne];
    while (cellules.size() <= colonne)
        cellules.append(QString());
    cellules[colonne] = valeur;
}

// --- .xls ---------------------------------------------------------------

bool lireXls(const QString& chemin, const QString& feuille, QList<QStringList>& lignes, QString& erreur)
{
    const void* classeur = nullptr;
    if (freexl_open(QFile::encodeName(chemin).constData(), &classeur) != FREEXL_OK) {
        freexl_close(classeur);
        erreur = QStringLiteral("classeur .xls illisible");
        return false;
    }
    unsigned int nombre = 0;
    freexl_get_info(classeur, FREEXL_BIFF_SHEET_COUNT, &nombre);
    int index = -1;
    for (unsigned int i = 0; i < nombre && index < 0; ++i) {
        const char* nom = nullptr;
        if (freexl_get_worksheet_name(classeur, static_cast<unsigned short>(i), &nom) == FREEXL_OK && nom
            && QString::fromUtf8(nom).compare(feuille, Qt::CaseInsensitive) == 0)
            index = static_cast<int>(i);
    }
    unsigned int hauteur = 0;
    unsigned short largeur = 0;
    if (index < 0 || freexl_select_active_worksheet(classeur, static_cast<unsigned short>(index)) != FREEXL_OK
        || freexl_worksheet_dimensions(classeur, &hauteur, &largeur) != FREEXL_OK) {
        freexl_close(classeur);
        erreur = QStringLiteral("feuille %1 absente").arg(feuille);
        return false;
    }
    for (unsigned int l = 0; l < hauteur; ++l) {
        for (unsigned short c = 0; c < largeur; ++c) {
            FreeXL_CellValue cellule;
            if (freexl_get_cell_value(classeur, l, c, &cellule) != FREEXL_OK)
                continue;
            QString valeur;
            switch (cellule.type) {
            case FREEXL_CELL_INT:
                valeur = QString::number(cellule.value.int_value);
                break;
            case FREEXL_CELL_DOUBLE:
                valeur = texteNombre(cellule.value.double_value);
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME:
                valeur = QString::fromUtf8(cellule.value.text_value);
                break;
            default:
                break;
            }
            placer(lignes, static_cast<int>(l), c, valeur);
        }
    }
    freexl_close(classeur);
    return true;
}

// --- .xlsx --------------------------------------------------------------

bool lirePartie(QuaZip& zip, const QString& nom, QByteArray& contenu)
{
    if (!zip.setCurrentFile(nom, QuaZip::csInsensitive))
        return false;
    QuaZipFile partie(&zip);
    if (!partie.open(QIODevice::ReadOnly))
        return false;
    contenu = partie.readAll();
    partie.close();
    return partie.getZipError() == UNZ_OK;
}

// The text of every <t> under the current element (rich text runs joined;
// phonetic runs left out).
QString texteElement(QXmlStreamReader& xml)
{
    QString texte;
    const QString nomFin = xml.name().toString();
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

QStringList chainesPartagees(const QByteArray& contenu)
{
    QStringList chaines;
    QXmlStreamReader xml(contenu);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("si"))
            chaines << texteElement(xml);
    }
    return chaines;
}

// The part of the sheet named `feuille`: workbook.xml gives its relation
// id, the workbook's relations give the part.
QString partieFeuille(QuaZip& zip, const QString& feuille)
{
    QByteArray classeur;
    QByteArray relations;
    if (!lirePartie(zip, QStringLiteral("xl/workbook.xml"), classeur)
        || !lirePartie(zip, QStringLiteral("xl/_rels/workbook.xml.rels"), relations))
        return {};
    QString id;
    QXmlStreamReader xml(classeur);
    while (!xml.atEnd() && id.isEmpty()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("sheet")
            && xml.attributes().value(QLatin1String("name")).compare(feuille, Qt::CaseInsensitive) == 0) {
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
            return cible.startsWith(QLatin1Char('/')) ? cible.mid(1) : QStringLiteral("xl/") + cible;
        }
    }
    return {};
}

// "BC12" → column 54 (0-based), row 11 (0-based).
bool position(QStringView reference, int& ligne, int& colonne)
{
    colonne = 0;
    qsizetype i = 0;
    for (; i < reference.size() && reference[i].isLetter(); ++i)
        colonne = colonne * 26 + (reference[i].toUpper().unicode() - 'A' + 1);
    bool nombre = false;
    ligne = reference.mid(i).toInt(&nombre) - 1;
    --colonne;
    return i > 0 && nombre && ligne >= 0 && colonne >= 0;
}

bool lireXlsx(const QString& chemin, const QString& feuille, QList<QStringList>& lignes, QString& erreur)
{
    QuaZip zip(chemin);
    if (!zip.open(QuaZip::mdUnzip)) {
        erreur = QStringLiteral("classeur .xlsx illisible");
        return false;
    }
    const QString partie = partieFeuille(zip, feuille);
    QByteArray contenu;
    if (partie.isEmpty() || !lirePartie(zip, partie, contenu)) {
        erreur = QStringLiteral("feuille %1 absente").arg(feuille);
        return false;
    }
    QByteArray partagees;
    const QStringList chaines = lirePartie(zip, QStringLiteral("xl/sharedStrings.xml"), partagees)
        ? chainesPartagees(partagees)
        : QStringList();

    QXmlStreamReader xml(contenu);
    int ligneCourante = -1;
    int colonneSuivante = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("row")) {
            const QStringView r = xml.attributes().value(QLatin1String("r"));
            ligneCourante = r.isEmpty() ? ligneCourante + 1 : r.toInt() - 1;
            colonneSuivante = 0;
            continue;
        }
        if (xml.name() != QLatin1String("c"))
            continue;
        int ligne = ligneCourante;
        int colonne = colonneSuivante;
        const QStringView reference = xml.attributes().value(QLatin1String("r"));
        if (!reference.isEmpty() && !position(reference, ligne, colonne)) {
            erreur = QStringLiteral("cellule %1 illisible").arg(reference.toString());
            return false;
        }
        colonneSuivante = colonne + 1;
        const QString type = xml.attributes().value(QLatin1String("t")).toString();
        QString valeur;
        while (!(xml.readNext() == QXmlStreamReader::EndElement && xml.name() == QLatin1String("c")) && !xml.atEnd()) {
            if (!xml.isStartElement())
                continue;
            if (xml.name() == QLatin1String("v")) {
                const QString v = xml.readElementText();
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
        placer(lignes, ligne, colonne, valeur);
    }
    if (xml.hasError()) {
        erreur = QStringLiteral("feuille illisible: ") + xml.errorString();
        return false;
    }
    return true;
}

} // namespace

namespace ClasseurExcel {

bool lireFeuille(const QString& chemin, const QString& feuille, QList<QStringList>& lignes, QString& erreur)
{
    lignes.clear();
    QFile fichier(chemin);
    if (!fichier.open(QIODevice::ReadOnly)) {
        erreur = QStringLiteral("fichier illisible: ") + chemin;
        return false;
    }
    const QByteArray debut = fichier.read(8);
    fichier.close();
    if (debut.startsWith(QByteArray::fromHex("d0cf11e0a1b11ae1")))
        return lireXls(chemin, feuille, lignes, erreur);
    if (debut.startsWith("PK\x03\x04"))
        return lireXlsx(chemin, feuille, lignes, erreur);
    erreur = QStringLiteral("ce n'est pas un classeur Excel");
    return false;
}

} // namespace ClasseurExcel
