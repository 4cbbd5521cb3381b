/*
 * Keeps the back-office accounts in table CompteGestion through Base. creer checks a new account
 * and inserts it with an Argon2id hash from MotDePasse, and authentifier checks a name and
 * password pair. trouver, liste and nombre read the accounts back. lireCompte turns each row into
 * a CompteGestion and expects Nom, Role and Actif as the first three columns.
 */
#include "gestion/ComptesGestion.h"

#include "core/Horloge.h"
#include "data/Base.h"
#include "gestion/MotDePasse.h"

namespace {

CompteGestion lireCompte(const QSqlQuery& q)
{
    CompteGestion compte;
    compte.nom = q.value(0).toString();
    // A stored role number that Roles::depuisNombre does not accept reads as Lecteur rather than
    // failing the read.
    compte.role = Roles::depuisNombre(q.value(1).toInt()).value_or(Role::Lecteur);
    compte.actif = q.value(2).toInt() != 0;
    return compte;
}

} // namespace

ComptesGestion::ComptesGestion(Base& base, const Horloge& horloge)
    : m_base(base)
    , m_horloge(horloge)
{
}

bool ComptesGestion::creer(const QString& nom, const QString& motDePasse, Role role, QString& erreur)
{
    // The name is stored trimmed, so " admin " and "admin" are one account; authentifier trims the
    // same way before looking it up.
    const QString nomPropre = nom.trimmed();
    if (nomPropre.isEmpty() || nomPropre.size() > LongueurMaxNom) {
        erreur = QStringLiteral("le nom du compte doit avoir de 1 à %1 caractères").arg(LongueurMaxNom);
        return false;
    }
    if (motDePasse.size() < LongueurMinMotDePasse) {
        erreur = QStringLiteral("le mot de passe doit avoir au moins %1 caractères").arg(LongueurMinMotDePasse);
        return false;
    }
    // The duplicate check comes before the insert so the user gets a readable message; a failing
    // INSERT still reports the database's own error below.
    if (trouver(nomPropre)) {
        erreur = QStringLiteral("le compte %1 existe déjà").arg(nomPropre);
        return false;
    }
    const QByteArray hachage = MotDePasse::hacher(motDePasse);
    if (hachage.isEmpty()) {
        erreur = QStringLiteral("mémoire insuffisante pour le hachage du mot de passe");
        return false;
    }
    const QSqlQuery q = m_base.executer(
        QStringLiteral("INSERT INTO CompteGestion (Nom, Hachage, Role, Actif, Creation) VALUES (?, ?, ?, 1, ?)"),
        { nomPropre, QString::fromLatin1(hachage), static_cast<int>(role), m_base.date(m_horloge.maintenant()) });
    if (!q.isActive()) {
        erreur = q.lastError().text();
        return false;
    }
    return true;
}

std::optional<CompteGestion> ComptesGestion::authentifier(const QString& nom, const QString& motDePasse) const
{
    QSqlQuery q = m_base.executer(
        QStringLiteral("SELECT Nom, Role, Actif, Hachage FROM CompteGestion WHERE Nom = ?"), { nom.trimmed() });
    if (!q.isActive() || !q.next()) {
        // Verifying against the dummy hash spends the same Argon2id work as a real account would,
        // and its result is ignored.
        MotDePasse::verifier(MotDePasse::hachageFactice(), motDePasse);
        return std::nullopt;
    }
    const CompteGestion compte = lireCompte(q);
    const QByteArray hachage = q.value(3).toString().toLatin1();
    // The password is checked before the active flag, so a disabled account costs the same time
    // and gives the same empty answer as a wrong password.
    if (!MotDePasse::verifier(hachage, motDePasse) || !compte.actif)
        return std::nullopt;
    return compte;
}

std::optional<CompteGestion> ComptesGestion::trouver(const QString& nom) const
{
    QSqlQuery q = m_base.executer(QStringLiteral("SELECT Nom, Role, Actif FROM CompteGestion WHERE Nom = ?"), { nom });
    if (!q.isActive() || !q.next())
        return std::nullopt;
    return lireCompte(q);
}

QList<CompteGestion> ComptesGestion::liste() const
{
    QList<CompteGestion> comptes;
    QSqlQuery q = m_base.executer(QStringLiteral("SELECT Nom, Role, Actif FROM CompteGestion ORDER BY Nom"), {});
    while (q.isActive() && q.next())
        comptes.append(lireCompte(q));
    return comptes;
}

int ComptesGestion::nombre() const
{
    QSqlQuery q = m_base.executer(QStringLiteral("SELECT COUNT(*) FROM CompteGestion"), {});
    if (!q.isActive() || !q.next())
        return -1;
    return q.value(0).toInt();
}
