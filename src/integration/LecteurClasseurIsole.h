#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class Horloge;

// Reads a sheet of a workbook in a child process, so that a fault of a
// reader library or a file made to exhaust memory or time ends only that
// child: the station gets a refusal with its reason and goes on.
//
// The child is vovizude-classeur, installed beside the station program; it
// answers in the EchangeClasseur format. Before it runs, its memory
// (RLIMIT_AS) and processor time (RLIMIT_CPU) are limited, it may dump no
// core and write no file; the station bounds its duration and the size of
// its answer, and keeps serving events (clock waits) while it runs. A stop
// of the station ends it at once.
class LecteurClasseurIsole
{
public:
    struct Reglages
    {
        QString programme;
        // Given before the file and the sheet.
        QStringList arguments;
        // Address space of the child; 0 sets none (the sanitizer build,
        // whose shadow memory is reserved address space, bounds the
        // child's resident memory through its own option instead).
        qint64 memoireOctets = 0;
        int processeurSecondes = 0;
        qint64 dureeMs = 0;

        // vovizude-classeur beside this program, with the limits of the README.
        static Reglages parDefaut();
    };

    explicit LecteurClasseurIsole(Horloge& horloge, Reglages reglages = Reglages::parDefaut());

    // False with `erreur` set when the child refused the file, failed, went
    // past a limit or gave a malformed answer.
    bool lireFeuille(const QString& chemin, const QString& feuille, QList<QStringList>& lignes, QString& erreur);

private:
    Horloge& m_horloge;
    Reglages m_reglages;
};
