#pragma once

#include <QByteArray>
#include <QStringList>

// The automaton's fault log panne.txt, one group of lines per fault: an
// optional header holding "Machine" (the cabinet's name in its characters
// 12 to 17), a time line in the C library's layout ("Wed Jun 30 21:49:08
// 1993") and a message line starting with the four-digit fault code.
namespace JournalPannes {

struct Lecture
{
    // One text per complete group, in file order: "30 Jun 1993  21:49:08",
    // a tab, the message line, and " - " + the cabinet when there was a header.
    QStringList entrees;
    // False when the file ends inside a group; that group is left out.
    bool complet = true;
};

// Any bytes are accepted; the text is windows-1252.
Lecture lire(const QByteArray& contenu);

} // namespace JournalPannes
