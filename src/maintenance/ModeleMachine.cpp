/*
 * Maps a cabinet to its shape and contents. A fixed table gives the dimensions for each type
 * number, and the loading word picks floor, locker or column as the unit to empty. Three queries
 * read a cabinet's row in Machines, its slot counts in EmplacementsMachine1 and its per-floor
 * references in ConfigMachines. The static readers fill an out value and return false with the SQL
 * error on failure; the instance methods read the station number from the ini file and the cabinet
 * list and types from the station's settings.
 */
#include "maintenance/ModeleMachine.h"

#include "core/FnVeradav.h"
#include "core/Station.h"
#include "data/Base.h"
#include "distribution/GroupeMachines.h"

#include <QSqlQuery>

#include <array>
#include <cmath>

namespace {

struct LigneType
{
    int type;
    ModeleMachine::Dimensions dimensions;
};

// Types not listed here, e.g. 7 or 0, fall through to Dimensions{} in dimensions().
const std::array<LigneType, 7> TableTypes { {
    { 1, { 4, 9 } },
    { 2, { 5, 18 } },
    { 3, { 5, 36 } },
    { 4, { 7, 18 } },
    { 5, { 7, 36 } },
    { 6, { 13, 36 } },
    { 8, { 12, 36 } },
} };

bool echec(const QSqlQuery& requete, QSqlError& erreur)
{
    erreur = requete.lastError();
    return false;
}

} // namespace

int ModeleMachine::Remplissage::taux() const
{
    // A cabinet with no slots reports 0 instead of dividing by zero.
    if (emplacements <= 0)
        return 0;
    // Rounded to the nearest percent: 7 loaded of 9 gives 77.8 and so 78. Under the default
    // rounding mode 1 of 8, which is 12.5, gives 12.
    return static_cast<int>(std::nearbyint(100.0 * charges / emplacements));
}

ModeleMachine::Dimensions ModeleMachine::dimensions(int type)
{
    for (const LigneType& ligne : TableTypes) {
        if (ligne.type == type)
            return ligne.dimensions;
    }
    return {};
}

ModeleMachine::Unite ModeleMachine::unite(const QString& chargement)
{
    // Case and surrounding spaces are ignored; any other word, including an empty one, means
    // Colonne.
    const QString mot = chargement.trimmed().toUpper();
    if (mot == QLatin1String("ETAGE"))
        return Unite::Etage;
    if (mot == QLatin1String("CASIER"))
        return Unite::Casier;
    return Unite::Colonne;
}

QString ModeleMachine::colonneUnite(Unite unite)
{
    switch (unite) {
    case Unite::Etage:
        return QStringLiteral("Etage");
    case Unite::Casier:
        return QStringLiteral("NoEmpl");
    case Unite::Colonne:
        break;
    }
    return QStringLiteral("Colonne");
}

ModeleMachine::ModeleMachine(const Station& station)
    : m_station(station)
{
}

int ModeleMachine::numeroStation() const
{
    // Reads the station number from the Machine section of the ini file, passing 1 as the fallback
    // and the station's journal.
    return FnVeradav::LireIniInteger(m_station.cheminIni(), QStringLiteral("Machine"), QStringLiteral("Numero Machine"), 1,
        &m_station.journal());
}

QList<int> ModeleMachine::armoires() const
{
    return GroupeMachines(numeroStation(), m_station.parametres.NbMachine).numeros();
}

int ModeleMachine::typeParametre(int cle) const
{
    const auto& types = m_station.parametres.TypeMachine;
    // The key is 1-based. A key out of range gives type 0, which matches no table row and so has
    // zero dimensions.
    return cle >= 1 && cle <= static_cast<int>(types.size()) ? types.at(cle - 1) : 0;
}

bool ModeleMachine::lireArmoire(const Base& base, int numero, Armoire& armoire, QSqlError& erreur)
{
    QSqlQuery ligne = base.executer(QStringLiteral("SELECT Chargement, Type FROM Machines WHERE NoMachine = ?"), { numero });
    if (!ligne.isActive())
        return echec(ligne, erreur);
    // A missing row is reported as a StatementError with its own text, so callers see a failure
    // instead of a cabinet of type 0.
    if (!ligne.next()) {
        erreur = QSqlError(QString(), QStringLiteral("Machine %1 absente de la table Machines").arg(numero),
            QSqlError::StatementError);
        return false;
    }
    armoire.numero = numero;
    armoire.chargement = ligne.value(0).toString();
    armoire.type = ligne.value(1).toInt();
    armoire.unite = unite(armoire.chargement);
    armoire.dimensions = dimensions(armoire.type);
    return true;
}

bool ModeleMachine::lireRemplissage(const Base& base, int numero, Remplissage& remplissage, QSqlError& erreur)
{
    QSqlQuery compte = base.executer(
        QStringLiteral("SELECT COUNT(*), COUNT(Reference) FROM EmplacementsMachine1 WHERE NoMachine = ?"), { numero });
    if (!compte.isActive())
        return echec(compte, erreur);
    if (!compte.next())
        return echec(compte, erreur);
    remplissage.emplacements = compte.value(0).toInt();
    remplissage.charges = compte.value(1).toInt();
    return true;
}

bool ModeleMachine::lirePlanogramme(const Base& base, int numero, QHash<int, qint64>& planogramme, QSqlError& erreur)
{
    QSqlQuery lignes = base.executer(
        QStringLiteral("SELECT Etage, ReferenceArticle FROM ConfigMachines WHERE NoMachine = ? ORDER BY Etage"), { numero });
    if (!lignes.isActive())
        return echec(lignes, erreur);
    // The map is cleared only after the query has run, so a failed query leaves the caller's
    // previous planogram untouched.
    planogramme.clear();
    while (lignes.next()) {
        const qint64 reference = lignes.value(1).toLongLong();
        // Rows with reference 0 are skipped. If a floor appears twice, QHash::insert keeps the
        // last row read.
        if (reference != 0)
            planogramme.insert(lignes.value(0).toInt(), reference);
    }
    return true;
}
