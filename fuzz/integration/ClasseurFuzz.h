#pragma once

// What the workbook fuzz targets share: the input goes to a file (the
// readers open paths), the table read must lie within the bounds and cross
// the child's answer format unchanged.

#include "../Verifier.h"
#include "integration/ClasseurExcel.h"
#include "integration/EchangeClasseur.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace ClasseurFuzz {

// In memory where the system has it: a million inputs are a million writes.
inline QString fichier(const char* nom)
{
    static QTemporaryDir dossier((QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm") : QDir::tempPath())
        + QStringLiteral("/vovizude-fuzz-XXXXXX"));
    return dossier.filePath(QString::fromLatin1(nom));
}

inline void lire(const QString& chemin)
{
    QList<QStringList> lignes;
    QString erreur;
    if (!ClasseurExcel::lireFeuille(chemin, QStringLiteral("Rapport 1"), lignes, erreur)) {
        VERIFIER(!erreur.isEmpty());
        return;
    }
    VERIFIER(lignes.size() <= ClasseurExcel::LignesMax);
    qint64 cellules = 0;
    for (const QStringList& ligne : lignes) {
        VERIFIER(ligne.size() <= ClasseurExcel::ColonnesMax);
        VERIFIER(ligne.isEmpty() || !ligne.last().isEmpty());
        cellules += ligne.size();
    }
    VERIFIER(cellules <= ClasseurExcel::CellulesMax);
    QByteArray reponse;
    if (!EchangeClasseur::encoder(lignes, reponse, erreur))
        return;
    QList<QStringList> relues;
    VERIFIER(EchangeClasseur::decoder(reponse, relues, erreur));
    VERIFIER(relues == lignes);
}

inline void ecrire(const QString& chemin, const uint8_t* donnees, size_t taille)
{
    QFile f(chemin);
    VERIFIER(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    VERIFIER(f.write(reinterpret_cast<const char*>(donnees), static_cast<qint64>(taille)) == static_cast<qint64>(taille));
}

} // namespace ClasseurFuzz
