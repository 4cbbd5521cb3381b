#pragma once

#include "maintenance/ModeleMachine.h"

#include <QString>

class CommandesFormulaire;
class Station;

// The keypad emptying menu (key 9 of the maintenance menu): the cabinet
// when the station drives several, then the number of the floor, column or
// locker to empty, with the result shown for 3 seconds.
class MenuVidage
{
public:
    static constexpr int DelaiMs = 30000;
    static constexpr int PauseOuvertureMs = 200;
    static constexpr int PauseResultatSecondes = 3;
    static constexpr const char* Contexte = "Vider";

    MenuVidage(Station& station, CommandesFormulaire& formulaire);

    void executer();

    // The prompt's lines for cabinets N .. N + C - 1.
    static QString ligneArmoires(int premiere, int derniere);

private:
    struct Unite
    {
        ModeleMachine::Unite genre = ModeleMachine::Unite::Colonne;
        int maximum = 0; // negative: no bound
        int longueurMinimale = 2;
    };

    // The cabinet chosen, 0 when the operator left.
    int choisirArmoire(int premiere, int derniere);
    // > 0 the cabinet typed, 0 the beginning of one, < 0 none.
    static int armoireSaisie(const QString& saisie, int premiere, int derniere);
    Unite afficherInvite(const ModeleMachine::Armoire& armoire, int type);
    void saisirUnite(const Unite& unite, int armoire);
    bool vider(const Unite& unite, int numero, int armoire);
    void afficherResultat(ModeleMachine::Unite genre, int numero, bool vide);
    void erreur(const QString& texte);
    void terminer();

    Station& m_station;
    CommandesFormulaire& m_formulaire;
};
