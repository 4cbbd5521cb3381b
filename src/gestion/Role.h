#pragma once

#include <QString>

#include <optional>

// What an account of the back office may do. Stored as its number.
enum class Role
{
    Lecteur = 0, // the pages, nothing changed
    Magasinier = 1, // articles, stock, cabinets
    RessourcesHumaines = 2, // employees, profiles, quotas
    Administrateur = 3, // everything, accounts included
};

// The areas a change belongs to; each role may change some of them.
enum class Domaine
{
    Salaries, // employees, profiles and quotas
    Stock, // articles, stock, cabinets and planograms
    Comptes, // the back office's accounts
};

namespace Roles {

bool peutModifier(Role role, Domaine domaine);
QString libelle(Role role);
// "administrateur", "magasinier", "rh", "lecteur"; nothing for another text.
std::optional<Role> depuisCode(const QString& code);
QString code(Role role);
std::optional<Role> depuisNombre(int nombre);

} // namespace Roles
