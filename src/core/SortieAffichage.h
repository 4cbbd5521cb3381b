#pragma once

#include <QString>

// A place where the two display lines appear.
class SortieAffichage
{
public:
    virtual ~SortieAffichage() = default;
    virtual void afficher(const QString& ligne1, const QString& ligne2) = 0;
};
