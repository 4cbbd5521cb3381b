#pragma once

#include "gestion/Role.h"

#include <QList>
#include <QString>

#include <optional>

class Base;
class Horloge;

struct CompteGestion
{
    QString nom;
    Role role = Role::Lecteur;
    bool actif = true;
};

// The accounts of the back office (table CompteGestion), their Argon2id
// password hashes and roles.
class ComptesGestion
{
public:
    ComptesGestion(Base& base, const Horloge& horloge);

    static constexpr int LongueurMinMotDePasse = 10;
    static constexpr int LongueurMaxNom = 100;

    // Creates an account; false with `erreur` set when the name is empty or
    // taken, the password too short, or the database refuses.
    bool creer(const QString& nom, const QString& motDePasse, Role role, QString& erreur);
    // The active account of that name and password; nothing otherwise. An
    // unknown name costs as much as a wrong password.
    std::optional<CompteGestion> authentifier(const QString& nom, const QString& motDePasse) const;
    std::optional<CompteGestion> trouver(const QString& nom) const;
    QList<CompteGestion> liste() const;
    // -1 when the database cannot be read.
    int nombre() const;

private:
    Base& m_base;
    const Horloge& m_horloge;
};
