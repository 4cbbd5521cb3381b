#pragma once

#include <QByteArray>
#include <QString>

// The automaton's state file grafcvar.h: which step a fault code belongs
// to. The file belongs to the automaton library; these are the rules the
// station reads it by.
//
// A line counts when it holds "STATE_" and not "STATE_INIT". With a tab
// after "STATE_", the step is the integer that follows "STATE_" and the
// code the integer after the first tab; without one, the step is in the four
// characters after "STATE_" and the code follows the first blank.
namespace EtatsAutomate {

constexpr int NonTrouve = -999;

struct Recherche
{
    int etape = NonTrouve;
    // Set when a counted line could not be read; the search stopped there.
    QString erreur;
};

// The step of the first counted line whose code is `code`.
Recherche rechercher(const QByteArray& contenu, int code);

} // namespace EtatsAutomate
