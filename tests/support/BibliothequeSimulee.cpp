/*
 * Copies a library file into a station folder under its target name: from the build folder named
 * by $VOVIZUDE_BIN, or from the test library folder fixed at compile time. Returns false when the
 * source is missing or the copy fails, for instance because QFile::copy does not overwrite an
 * existing target.
 */
#include "BibliothequeSimulee.h"

#include "DossierStation.h"

#include <QDir>
#include <QFile>

bool installerBibliothequeSimulee(const DossierStation& dossier, const QString& nomFichier)
{
    const QString source = QDir(qEnvironmentVariable("VOVIZUDE_BIN")).filePath(nomFichier);
    return QFile::exists(source) && QFile::copy(source, dossier.chemin(nomFichier));
}

bool installerBibliothequeDeTest(const DossierStation& dossier, const QString& nomSource, const QString& nomFichier)
{
    const QString source = QDir(QStringLiteral(VOVIZUDE_BIBLIOTHEQUES_TEST)).filePath(nomSource);
    return QFile::exists(source) && QFile::copy(source, dossier.chemin(nomFichier));
}
