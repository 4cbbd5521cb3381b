// An employee workbook (.xlsx) comes from the customer: any bytes. An input
// that starts as a zip is the file itself; any other is the XML of the
// sheet, a NUL, then the XML of the shared strings, put into a well-formed
// zip here so that mutations reach the XML readers past the zip's checksums.
#include "ClasseurFuzz.h"

#include <quazip.h>
#include <quazipfile.h>

#include <cstddef>
#include <cstdint>

namespace {

void partie(QuaZip& zip, const char* nom, const QByteArray& contenu)
{
    QuaZipFile f(&zip);
    VERIFIER(f.open(QIODevice::WriteOnly, QuaZipNewInfo(QString::fromLatin1(nom)), nullptr, 0, 0));
    VERIFIER(f.write(contenu) == contenu.size());
    f.close();
}

void classeur(const QString& chemin, const QByteArray& entree)
{
    const qsizetype separation = entree.indexOf('\0');
    QuaZip zip(chemin);
    VERIFIER(zip.open(QuaZip::mdCreate));
    partie(zip, "xl/workbook.xml",
        "<workbook xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
        "<sheet name=\"Rapport 1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
    partie(zip, "xl/_rels/workbook.xml.rels",
        "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/></Relationships>");
    partie(zip, "xl/worksheets/sheet1.xml", separation < 0 ? entree : entree.left(separation));
    if (separation >= 0)
        partie(zip, "xl/sharedStrings.xml", entree.mid(separation + 1));
    zip.close();
    VERIFIER(zip.getZipError() == ZIP_OK);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* donnees, size_t taille)
{
    const QString chemin = ClasseurFuzz::fichier("classeur.xlsx");
    const QByteArray entree = QByteArray::fromRawData(reinterpret_cast<const char*>(donnees), static_cast<qsizetype>(taille));
    if (entree.startsWith("PK"))
        ClasseurFuzz::ecrire(chemin, donnees, taille);
    else
        classeur(chemin, entree);
    ClasseurFuzz::lire(chemin);
    return 0;
}
