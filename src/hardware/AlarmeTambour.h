#pragma once

#include <QString>

class Station;

// A drum that turned abnormally during a dispense leaves the marker file
// alarme.txt in the station folder. After each dispense through the
// automaton the marker is consumed and the alarm recorded in table
// AlarmeTambour with who was served on which machine. Nothing is shown.
class AlarmeTambour
{
public:
    static constexpr const char* Marqueur = "alarme.txt";

    explicit AlarmeTambour(Station& station);

    void VerifierAlarmeRotationTambour();

private:
    static QString identite(const QString& marqueur);
    void supprimer(const QString& marqueur);

    Station& m_station;
    // The marker recorded but not removed: the same file is not recorded again.
    QString m_dejaEnregistre;
};
