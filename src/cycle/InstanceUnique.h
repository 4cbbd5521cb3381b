#pragma once

#include <QLockFile>
#include <QString>

// One station per station folder: a lock file in the folder, held for the
// life of the process (a lock left by a process that died is taken over).
// Where a window system shows other programs' windows, a window titled
// like the station's main form also means a station already runs.
class InstanceUnique
{
public:
    static constexpr const char* NomVerrou = "vovizude.lock";
    static constexpr const char* TitreFenetre = "Vovizude VER";

    explicit InstanceUnique(const QString& dossierStation);

    // True when this process may run the station; the lock is then held
    // until the object goes away.
    bool acquerir();
    void liberer();

private:
    QLockFile m_verrou;
};
