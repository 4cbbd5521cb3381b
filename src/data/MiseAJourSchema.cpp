/*
 * Upgrades the database schema one step at a time on the server station. VerifVersionBase reads
 * the version from the first three characters of InfoSociete.VD and calls MajBase until it reaches
 * VersionCible or a step fails; after each step it writes the new three digits back in front of
 * the rest of VD. Each step in etape calls the Verifier and Effacer helpers. These open a
 * connection of their own through nouvelleConnexion, count and show one progress step, and set
 * m_erreur through echec when they fail. etape reads m_erreur at its end to decide whether the
 * version moves on.
 */
#include "data/MiseAJourSchema.h"

#include "core/Horloge.h"
#include "core/Station.h"
#include "data/Base.h"
#include "data/DelaiProlonge.h"

#include <QSqlError>
#include <QSqlQuery>

#include <exception>

namespace {

// Reads the remaining rows and compares the first column exactly, case included, with `nom`;
// callers pass the name as the dialect stores it. It stops at the first match and leaves the query
// on that row; an inactive or empty query gives false.
bool contientExactement(QSqlQuery& liste, const QString& nom)
{
    while (liste.next()) {
        if (liste.value(0).toString() == nom)
            return true;
    }
    return false;
}

// Pads to three digits with leading zeros: 7 gives "007" and 11 gives "011"; a number of four
// digits or more keeps them all.
QString texteVersion(int version)
{
    return QStringLiteral("%1").arg(version, 3, 10, QLatin1Char('0'));
}

} // namespace

MiseAJourSchema::MiseAJourSchema(Station& station, Base& base)
    : m_station(station)
    , m_base(base)
{
}

// Only the first three characters count, trimmed: "011XYZ" gives 11 and " 7 " gives 7. "ab1", an
// empty text and "-12" (negative) all give 0.
int MiseAJourSchema::versionDe(const QString& vd)
{
    bool numerique = false;
    const int version = vd.left(3).trimmed().toInt(&numerique);
    return numerique && version >= 0 ? version : 0;
}

void MiseAJourSchema::VerifVersionBase()
{
    const DelaiProlonge mise(m_base);
    const QString contexte = QStringLiteral("VerifVersionBase");
    QSqlQuery info = m_base.executer(QStringLiteral("SELECT VD FROM InfoSociete"));
    // If InfoSociete cannot be read, the failure is logged and the schema is left as it is.
    if (!info.isActive()) {
        m_station.journal().EnregistrerErreur(contexte, Base::numeroErreur(info.lastError()), info.lastError().text());
        return;
    }
    QString vd;
    // An InfoSociete without rows leaves `vd` empty, which reads as version 0.
    if (info.next())
        vd = info.value(0).toString();
    info.finish();
    int version = versionDe(vd);
    // Every station reads the version, but only the server station changes the schema.
    if (!m_station.parametres.MachineServeur)
        return;

    bool etapeFaite = false;
    while (true) {
        // The loop ends at the target or after a failed step. The result is shown only when at
        // least one step ran, and it stays on screen for 1500 ms of the station's clock.
        if (version >= VersionCible || m_erreur) {
            if (m_erreur)
                m_station.AffichezMessage(true, QStringLiteral("Echec MaJ   "), QString());
            else if (etapeFaite)
                m_station.AffichezMessage(true, QStringLiteral("MaJ OK"), QString());
            else
                return;
            m_station.horloge().attendreMs(1500);
            return;
        }
        m_station.AffichezMessage(true, QStringLiteral("MaJ Base de donnee   "), QStringLiteral("en cours..."));
        const QString nouvelle = MajBase(version);
        etapeFaite = true;
        // An empty result, whether from a failed or an unknown step, sets m_erreur so that the
        // next pass shows the failure and stops. VD keeps the last version that succeeded, so the
        // next start resumes there.
        if (nouvelle.isEmpty()) {
            m_erreur = true;
            continue;
        }
        // Only the version part is replaced: VD "004XYZ" with the new "005" becomes "005XYZ". A VD
        // shorter than three characters adds nothing after the digits.
        const QString nouveauVd = nouvelle + vd.mid(3);
        const QSqlQuery maj = m_base.executer(QStringLiteral("UPDATE InfoSociete SET VD = ?"), { nouveauVd });
        if (!maj.isActive()) {
            m_station.journal().EnregistrerErreur(contexte, Base::numeroErreur(maj.lastError()), maj.lastError().text());
            return;
        }
        // With no row updated, the steps would go on while the table keeps the old version, so the
        // loop stops here.
        if (maj.numRowsAffected() < 1) {
            m_station.journal().EcrireErreur(contexte, QStringLiteral("InfoSociete n'a aucune ligne : version non enregistrée"));
            return;
        }
        // The next pass works from the text just saved, so its version matches what the database
        // holds.
        vd = nouveauVd;
        version = versionDe(vd);
    }
}

// m_erreur is cleared first, so only failures of this step count. Any std::exception thrown by a
// step is logged as a failure under "VerifierBase" with number -1.
QString MiseAJourSchema::MajBase(int version)
{
    m_erreur = false;
    try {
        return etape(version);
    } catch (const std::exception& e) {
        echec(QStringLiteral("VerifierBase"), -1, QString::fromLocal8Bit(e.what()));
    }
    return QString();
}

// The helpers record failures instead of stopping, so every operation of a step runs. The step
// then advances only if none of them failed. The two lambdas drop the object and create it again,
// so the dialect's current definition replaces any older one.
QString MiseAJourSchema::etape(int version)
{
    const Dialecte& dialecte = m_base.dialecte();
    const QString detail = QStringLiteral("DetailVente");
    const QString transfert = QStringLiteral("TransfertOK");
    const QString nvarchar = QStringLiteral("nvarchar");
    const QString entier = QStringLiteral("int");
    auto procedure = [&](const char* nom) {
        const QString texteNom = QLatin1String(nom);
        EffacerStoredProcedure(texteNom);
        VerifierStoredProcedure(texteNom, dialecte.texteProcedure(texteNom));
    };
    auto vue = [&](const char* nom) {
        const QString texteNom = QLatin1String(nom);
        EffacerView(texteNom);
        VerifierView(texteNom, dialecte.corpsVue(texteNom));
    };

    switch (version) {
    case 0:
        VerifierChampBase(detail, QStringLiteral("RefFournisseur"), nvarchar, 100);
        VerifierChampBase(detail, QStringLiteral("Taille"), nvarchar, 25);
        break;
    case 1:
        // Step 1 changes nothing and only moves the version to 2.
        return texteVersion(2);
    case 2:
        VerifierChampBase(QStringLiteral("EmplacementsMachine1"), QStringLiteral("DateChargement"),
            QStringLiteral("smalldatetime"), 4);
        break;
    case 3:
        vue("StockGlobal");
        break;
    case 4:
        VerifierChampBase(QStringLiteral("Utilisateurs"), QStringLiteral("Langue"), nvarchar, 3);
        VerifierChampBase(detail, QStringLiteral("NoMachine"), entier, 4);
        vue("GrUtilisateur");
        break;
    case 5:
        // This step has always advanced the version even when the column
        // could not be added; steps 6 and 10 check the column again.
        VerifierChampBase(detail, transfert, entier, 4);
        return texteVersion(6);
    case 6:
        VerifierChampBase(detail, transfert, entier, 4);
        procedure("SelectionQuotaConsoParFamille");
        procedure("SelectionQuotaConso");
        break;
    case 7:
        VerifierTable(QStringLiteral("AlarmeTambour"), dialecte.texteTable(QStringLiteral("AlarmeTambour")));
        break;
    case 8:
        VerifierTable(QStringLiteral("ImageProduit"), dialecte.texteTable(QStringLiteral("ImageProduit")));
        procedure("SelectionProduit");
        break;
    case 9:
        // The CA table is dropped and created empty, so its rows are lost.
        EffacerTable(QStringLiteral("CA"));
        VerifierTable(QStringLiteral("CA"), dialecte.texteTable(QStringLiteral("CA")));
        procedure("EtatCA");
        break;
    case 10:
        VerifierChampBase(detail, transfert, entier, 4);
        // Unlike the procedures of steps 6, 8 and 9, this one is not dropped first, so an existing
        // BadgeIndentifie is kept as it is.
        VerifierStoredProcedure(QStringLiteral("BadgeIndentifie"), dialecte.texteProcedure(QStringLiteral("BadgeIndentifie")));
        break;
    // Any version above 10 has no step and gives an empty result.
    default:
        return QString();
    }
    return m_erreur ? QString() : texteVersion(version + 1);
}

void MiseAJourSchema::progression()
{
    // The counter lives on the station and grows with every schema operation, not with every
    // version, so it numbers the operations across all steps.
    ++m_station.CompteurEtapesMaj;
    m_station.AffichezMessage(true, QStringLiteral("MaJ Base de donnee   "),
        QStringLiteral("en cours, etape: ") + QString::number(m_station.CompteurEtapesMaj));
}

void MiseAJourSchema::echec(const QString& contexte, qint64 numero, const QString& description)
{
    m_erreur = true;
    m_station.journal().EnregistrerErreur(contexte, numero, description);
}

// Returns Existe when the object is listed and leaves it untouched. Otherwise it runs `texte` to
// create it; an empty `texte` for a missing object is a failure. The connection closes when
// `admin` goes out of scope.
MiseAJourSchema::Issue MiseAJourSchema::verifierObjet(const QString& contexte, TypeObjet type, const QString& nom,
    const QString& texte)
{
    const std::unique_ptr<Base> admin = m_base.nouvelleConnexion();
    if (!admin->estOuverte()) {
        echec(contexte, Base::numeroErreur(admin->erreurOuverture()), admin->erreurOuverture().text());
        return Issue::Echec;
    }
    progression();
    QSqlQuery liste = admin->executer(admin->dialecte().listeObjets(type));
    if (!liste.isActive()) {
        echec(contexte, Base::numeroErreur(liste.lastError()), liste.lastError().text());
        return Issue::Echec;
    }
    if (contientExactement(liste, admin->dialecte().nomStocke(nom)))
        return Issue::Existe;
    // The listing is finished before the creation runs on the same connection.
    liste.finish();
    if (texte.isEmpty()) {
        echec(contexte, -1, QStringLiteral("aucune définition pour ") + nom);
        return Issue::Echec;
    }
    const QSqlQuery creation = admin->executer(texte);
    if (!creation.isActive()) {
        echec(contexte, Base::numeroErreur(creation.lastError()), creation.lastError().text());
        return Issue::Echec;
    }
    return Issue::Cree;
}

// Failures are logged directly rather than through echec, so a failed drop does not fail the step.
// The Verifier that follows then finds the object still there and keeps it.
void MiseAJourSchema::effacerObjet(const QString& contexte, TypeObjet type, const QString& nom)
{
    const std::unique_ptr<Base> admin = m_base.nouvelleConnexion();
    if (!admin->estOuverte()) {
        m_station.journal().EnregistrerErreur(contexte, Base::numeroErreur(admin->erreurOuverture()),
            admin->erreurOuverture().text());
        return;
    }
    progression();
    const QSqlQuery suppression = admin->executer(admin->dialecte().texteSuppression(type, nom));
    if (!suppression.isActive())
        m_station.journal().EnregistrerErreur(contexte, Base::numeroErreur(suppression.lastError()),
            suppression.lastError().text());
}

bool MiseAJourSchema::VerifierTable(const QString& table, const QString& texteCreation)
{
    return verifierObjet(QStringLiteral("VerifierTable"), TypeObjet::Table, table, texteCreation) != Issue::Echec;
}

void MiseAJourSchema::EffacerTable(const QString& table)
{
    effacerObjet(QStringLiteral("EffacerTable"), TypeObjet::Table, table);
}

bool MiseAJourSchema::VerifierView(const QString& vue, const QString& corps)
{
    // With an empty body, the view fails only if it does not exist yet.
    const QString texte = corps.isEmpty() ? QString() : m_base.dialecte().texteCreationVue(vue, corps);
    return verifierObjet(QStringLiteral("VerifierView"), TypeObjet::Vue, vue, texte) != Issue::Echec;
}

void MiseAJourSchema::EffacerView(const QString& vue)
{
    effacerObjet(QStringLiteral("EffacerView"), TypeObjet::Vue, vue);
}

bool MiseAJourSchema::VerifierStoredProcedure(const QString& procedure, const QString& texte)
{
    // On a dialect without stored procedures, a step is still counted and success is returned.
    if (!m_base.dialecte().proceduresStockees()) {
        progression();
        return true;
    }
    return verifierObjet(QStringLiteral("VerifierStoredProcedure"), TypeObjet::Procedure, procedure, texte)
        != Issue::Echec;
}

void MiseAJourSchema::EffacerStoredProcedure(const QString& procedure)
{
    if (!m_base.dialecte().proceduresStockees()) {
        progression();
        return;
    }
    effacerObjet(QStringLiteral("EffacerStoredProcedure"), TypeObjet::Procedure, procedure);
}

// Returns false both when the column was added and when adding it failed; only m_erreur tells the
// two apart. An empty text from texteAjoutColonne means the dialect has no form for `type`, which
// is logged as "type inconnu".
bool MiseAJourSchema::VerifierChampBase(const QString& table, const QString& colonne, const QString& type,
    int longueur)
{
    const QString contexte = QStringLiteral("VerifierChampBase");
    const std::unique_ptr<Base> admin = m_base.nouvelleConnexion();
    if (!admin->estOuverte()) {
        echec(contexte, Base::numeroErreur(admin->erreurOuverture()), admin->erreurOuverture().text());
        return false;
    }
    progression();
    QSqlQuery colonnes = admin->executer(admin->dialecte().listeColonnes(table));
    if (!colonnes.isActive()) {
        echec(contexte, Base::numeroErreur(colonnes.lastError()), colonnes.lastError().text());
        return false;
    }
    if (contientExactement(colonnes, admin->dialecte().nomStocke(colonne)))
        return true;
    colonnes.finish();
    const QString texte = admin->dialecte().texteAjoutColonne(table, colonne, type, longueur);
    const QSqlQuery ajout = texte.isEmpty() ? QSqlQuery() : admin->executer(texte);
    if (texte.isEmpty() || !ajout.isActive()) {
        echec(contexte, texte.isEmpty() ? -1 : Base::numeroErreur(ajout.lastError()),
            texte.isEmpty() ? QStringLiteral("type inconnu ") + type : ajout.lastError().text());
    }
    return false;
}
