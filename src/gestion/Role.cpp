/*
 * Describes each Role through a table that the enum's number indexes, with a code for storage and
 * a French label for display. It also decides which Domaine each role may change.
 */
#include "gestion/Role.h"

#include <array>
#include <utility>

namespace {

struct Description
{
    Role role;
    const char* code;
    const char* libelle;
};

constexpr std::array<Description, 4> Descriptions { {
    { Role::Lecteur, "lecteur", "Lecteur" },
    { Role::Magasinier, "magasinier", "Magasinier" },
    { Role::RessourcesHumaines, "rh", "Ressources humaines" },
    { Role::Administrateur, "administrateur", "Administrateur" },
} };

const Description& decrire(Role role)
{
    // The table's order must follow the enum's numbers, Lecteur 0 to Administrateur 3. at() throws
    // for a value outside them.
    return Descriptions.at(static_cast<std::size_t>(role));
}

} // namespace

namespace Roles {

bool peutModifier(Role role, Domaine domaine)
{
    switch (role) {
    case Role::Administrateur:
        return true;
    case Role::Magasinier:
        return domaine == Domaine::Stock;
    case Role::RessourcesHumaines:
        return domaine == Domaine::Salaries;
    case Role::Lecteur:
        return false;
    }
    // Reached only for a value outside the four cases, and such a value may change nothing.
    return false;
}

QString libelle(Role role)
{
    return QString::fromUtf8(decrire(role).libelle);
}

QString code(Role role)
{
    return QString::fromUtf8(decrire(role).code);
}

std::optional<Role> depuisCode(const QString& code)
{
    for (const Description& d : Descriptions) {
        if (code == QLatin1String(d.code))
            return d.role;
    }
    return std::nullopt;
}

std::optional<Role> depuisNombre(int nombre)
{
    // Only 0 to 3 give a role, so 4 or -1 give nothing.
    if (nombre < 0 || nombre >= static_cast<int>(Descriptions.size()))
        return std::nullopt;
    return static_cast<Role>(nombre);
}

} // namespace Roles
