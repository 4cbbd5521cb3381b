// The workbook reader the station runs as a child process
// (integration/LecteurClasseurIsole.h), never by hand:
//
//     vovizude-classeur FILE SHEET
//
// writes the sheet on its standard output in the EchangeClasseur format and
// exits with 0, or writes why it refused the file on its standard error and
// exits with 1. A fault of a reader ends this process, not the station.

#include "integration/ClasseurExcel.h"
#include "integration/EchangeClasseur.h"

#include <QFile>

#include <cstdio>

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: vovizude-classeur FILE SHEET\n");
        return 2;
    }
    QList<QStringList> lignes;
    QString erreur;
    QByteArray reponse;
    if (!ClasseurExcel::lireFeuille(QFile::decodeName(argv[1]), QString::fromUtf8(argv[2]), lignes, erreur)
        || !EchangeClasseur::encoder(lignes, reponse, erreur)) {
        std::fprintf(stderr, "%s\n", erreur.toUtf8().constData());
        return 1;
    }
    if (std::fwrite(reponse.constData(), 1, static_cast<size_t>(reponse.size()), stdout) != static_cast<size_t>(reponse.size())
        || std::fflush(stdout) != 0) {
        std::perror("vovizude-classeur");
        return 3;
    }
    return 0;
}
