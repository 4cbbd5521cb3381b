#include "integration/ImportSalaries.h"

#include "core/FnVeradav.h"
#include "core/Station.h"
#include "data/Base.h"
#include "integration/ClasseurExcel.h"
#include "integration/ConnexionErp.h"

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <cmath>
#include <optional>

namespace {

const QString ContexteSAP = QStringLiteral("ImportSalarieSAP");
const QString ContexteClasseur = QStringLiteral("ImportSalarieMeridiane");
const QString MauvaisFormat = QStringLiteral("Le fichier n'est pas au bon format !");
const QString MachinesSAP = QStringLiteral("1,2,3,4,5,6,7,8,9,10");
const QString MachinesClasseur = QStringLiteral("1,2,3,4,5,6,7,8");
constexpr int LignesParTransaction = 500;

} // namespace

// The writes of one import run: lookups of a reference table loaded once,
// users found and saved through statements prepared once, committed by
// batches. The first failure is kept and stops the run.
class ImportSalaries::Ecriture
{
public:
    Ecriture(Base& base, const QString& contexte, const Station& station)
        : m_base(base)
        , m_contexte(contexte)
        , m_station(station)
        , m_cherche(base.connexion())
        , m_ajoute(base.connexion())
    {
    }

    ~Ecriture() { terminer(); }

    bool preparer(const QString& cle)
    {
        return verifier(m_cherche.prepare(QStringLiteral("SELECT NoUtilisateur FROM Utilisateurs WHERE %1 = ? ORDER BY NoUtilisateur").arg(cle)), m_cherche)
            && verifier(m_ajoute.prepare(QStringLiteral(
                            "INSERT INTO Utilisateurs (MatriculeSalarie, NoBadge, Nom, Prenom, Langue, Site, Service, Quota, "
                            "TailleChaussure, TailleMain, MachineAutorise) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")),
                m_ajoute);
    }

    // The names and numbers of a reference table, first row of a name kept.
    bool charger(const QString& table, const QString& colonneNo, const QString& colonneNom)
    {
        QSqlQuery q = m_base.executer(QStringLiteral("SELECT %1, %2 FROM %3 ORDER BY %1").arg(colonneNo, colonneNom, table));
        if (!verifier(q.isActive(), q))
            return false;
        Table& t = m_tables[table];
        t.colonneNo = colonneNo;
        t.colonneNom = colonneNom;
        while (q.next()) {
            const int numero = q.value(0).toInt();
            t.maximum = qMax(t.maximum, numero);
            if (!q.value(1).isNull() && !t.numeros.contains(q.value(1).toString()))
                t.numeros.insert(q.value(1).toString(), numero);
        }
        return true;
    }

    std::optional<int> numero(const QString& table, const QString& nom) const
    {
        const auto t = m_tables.constFind(table);
        if (t == m_tables.cend())
            return std::nullopt;
        const auto it = t->numeros.constFind(nom);
        return it == t->numeros.cend() ? std::nullopt : std::optional<int>(*it);
    }

    // The row of that name, added when missing (these tables number their rows themselves).
    std::optional<int> numeroOuAjout(const QString& table, const QString& nom)
    {
        if (const auto n = numero(table, nom))
            return n;
        if (!commencer())
            return std::nullopt;
        Table& t = m_tables[table];
        const int nouveau = t.maximum + 1;
        QSqlQuery q = m_base.executer(QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (?, ?)").arg(table, t.colonneNo, t.colonneNom),
            { nouveau, nom });
        if (!verifier(q.isActive(), q))
            return std::nullopt;
        t.maximum = nouveau;
        t.numeros.insert(nom, nouveau);
        return nouveau;
    }

    // The first user with that key; 0 when none, -1 on failure.
    qint64 chercher(const QString& valeur)
    {
        m_cherche.bindValue(0, valeur);
        if (!verifier(m_cherche.exec(), m_cherche))
            return -1;
        const qint64 trouve = m_cherche.next() ? m_cherche.value(0).toLongLong() : 0;
        m_cherche.finish();
        return trouve;
    }

    bool ajouter(const QVariantList& valeurs)
    {
        if (!commencer())
            return false;
        for (int i = 0; i < valeurs.size(); ++i)
            m_ajoute.bindValue(i, valeurs[i]);
        return verifier(m_ajoute.exec(), m_ajoute) && compter();
    }

    bool modifier(const QString& affectations, QVariantList valeurs, qint64 noUtilisateur)
    {
        if (!commencer())
            return false;
        valeurs.append(noUtilisateur);
        QSqlQuery q = m_base.executer(QStringLiteral("UPDATE Utilisateurs SET %1 WHERE NoUtilisateur = ?").arg(affectations), valeurs);
        return verifier(q.isActive(), q) && compter();
    }

    // Commits what is written: at the end, and after an error too.
    bool terminer()
    {
        if (!m_enTransaction)
            return true;
        m_enTransaction = false;
        if (!m_base.validerTransaction())
            return verifier(false, m_base.connexion().lastError());
        return true;
    }

    void echec(const QString& texte) const { m_station.journal().EcrireErreur(m_contexte, texte); }

private:
    struct Table
    {
        QString colonneNo;
        QString colonneNom;
        QHash<QString, int> numeros;
        int maximum = 0;
    };

    bool commencer()
    {
        if (m_enTransaction)
            return true;
        m_enTransaction = m_base.commencerTransaction();
        return verifier(m_enTransaction, m_base.connexion().lastError());
    }

    bool compter()
    {
        if (++m_lignes % LignesParTransaction == 0)
            return terminer();
        return true;
    }

    bool verifier(bool reussi, const QSqlQuery& q) const { return verifier(reussi, q.lastError()); }
    bool verifier(bool reussi, const QSqlError& erreur) const
    {
        if (!reussi)
            m_station.journal().EnregistrerErreur(m_contexte, Base::numeroErreur(erreur), erreur.text());
        return reussi;
    }

    Base& m_base;
    QString m_contexte;
    const Station& m_station;
    QSqlQuery m_cherche;
    QSqlQuery m_ajoute;
    QHash<QString, Table> m_tables;
    bool m_enTransaction = false;
    int m_lignes = 0;
};

ImportSalaries::ImportSalaries(Station& station)
    : m_station(station)
{
}

QString ImportSalaries::matricule(const QVariant& noMatricule)
{
    const QString texte = noMatricule.toString().trimmed();
    bool nombre = false;
    qint64 valeur = texte.toLongLong(&nombre);
    if (!nombre) {
        const double d = QLocale::c().toDouble(texte, &nombre);
        if (!nombre || !std::isfinite(d) || std::fabs(d) >= 1e18)
            return {};
        valeur = std::llround(d);
    }
    const QString chiffres = QStringLiteral("%1").arg(valeur < 0 ? -valeur : valeur, 4, 10, QLatin1Char('0'));
    return valeur < 0 ? QLatin1Char('-') + chiffres : chiffres;
}

bool ImportSalaries::ImportSalarieSAP()
{
    Base* base = m_station.base();
    if (!base) {
        m_station.journal().EcrireErreur(ContexteSAP, QStringLiteral("base de données fermée"));
        return false;
    }
    // The whole list is read first: the ERP connection is not held while
    // the station's database is written.
    QList<QVariantList> salaries;
    {
        ConnexionErp erp(m_station);
        if (!erp.ouvrir()) {
            m_station.journal().EcrireErreur(ContexteSAP, erp.erreur());
            return false;
        }
        QSqlQuery q(erp.connexion());
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("SELECT * FROM misc.EPI_Salaries"))) {
            m_station.journal().EnregistrerErreur(ContexteSAP, Base::numeroErreur(q.lastError()), q.lastError().text());
            return false;
        }
        QList<int> colonnes;
        for (const char* nom : { "NoMatricule", "Nom", "Prenom", "Langue", "CentreCout", "Service" })
            colonnes << q.record().indexOf(QLatin1String(nom));
        if (colonnes.contains(-1)) {
            m_station.journal().EcrireErreur(ContexteSAP, QStringLiteral("colonnes attendues absentes de misc.EPI_Salaries"));
            return false;
        }
        while (q.next()) {
            QVariantList ligne;
            for (int c : colonnes)
                ligne << q.value(c);
            salaries << ligne;
        }
        if (q.lastError().isValid()) {
            m_station.journal().EnregistrerErreur(ContexteSAP, Base::numeroErreur(q.lastError()), q.lastError().text());
            return false;
        }
    }
    if (salaries.isEmpty())
        return true;

    Ecriture ecriture(*base, ContexteSAP, m_station);
    if (!ecriture.preparer(QStringLiteral("MatriculeSalarie"))
        || !ecriture.charger(QStringLiteral("Services"), QStringLiteral("NoService"), QStringLiteral("NomService"))
        || !ecriture.charger(QStringLiteral("Sites"), QStringLiteral("NoSite"), QStringLiteral("NomSite")))
        return false;
    qint64 fait = 0;
    for (const QVariantList& s : std::as_const(salaries)) {
        if (m_progression && fait % 100 == 0)
            m_progression(fait, salaries.size());
        ++fait;
        const QString m = matricule(s[0]);
        if (m.isEmpty())
            continue;
        const qint64 trouve = ecriture.chercher(m);
        if (trouve < 0)
            return false;
        const auto service = ecriture.numeroOuAjout(QStringLiteral("Services"), s[5].toString().trimmed());
        if (!service)
            return false;
        if (trouve > 0) {
            if (!ecriture.modifier(QStringLiteral("Service = ?, MachineAutorise = ?"), { *service, MachinesSAP }, trouve))
                return false;
            continue;
        }
        const auto site = ecriture.numeroOuAjout(QStringLiteral("Sites"), s[4].toString().trimmed());
        if (!site)
            return false;
        const QString langue = s[3].toString() == QLatin1String("D") ? QStringLiteral("DE") : QStringLiteral("FR");
        if (!ecriture.ajouter({ m, m, s[1], s[2], langue, *site, *service, m_station.ProfilIllimite, TailleChaussure,
                TailleMain, MachinesSAP }))
            return false;
    }
    if (m_progression)
        m_progression(fait, salaries.size());
    return ecriture.terminer();
}

QString ImportSalaries::cheminClasseur() const
{
    const QString ini = m_station.cheminIni();
    const QString section = QLatin1String(SectionImport);
    QString dossier = FnVeradav::LireIniString(ini, section, QStringLiteral("Repertoire"), m_station.dossier(), &m_station.journal());
    const QString nom = FnVeradav::LireIniString(ini, section, QStringLiteral("NomFichierImport"),
        QStringLiteral("Effectif PNC Distributeur.xls"), &m_station.journal());
    return FnVeradav::CheminExistant(FnVeradav::CheminAvecBackslash(dossier) + nom);
}

bool ImportSalaries::ImportSalarieMeridiane()
{
    return importerClasseur(cheminClasseur());
}

bool ImportSalaries::importerClasseur(const QString& chemin)
{
    Base* base = m_station.base();
    if (!base) {
        m_station.journal().EcrireErreur(ContexteClasseur, QStringLiteral("base de données fermée"));
        return false;
    }
    QList<QStringList> lignes;
    QString raison;
    if (!ClasseurExcel::lireFeuille(chemin, QStringLiteral("Rapport 1"), lignes, raison)) {
        m_station.journal().EcrireErreur(ContexteClasseur, MauvaisFormat);
        return false;
    }
    if (lignes.size() < 2)
        return true;
    QList<int> colonnes;
    for (const char* nom : { "Matricule", "Nom", "Prénom", "nom_profil" }) {
        const QString attendu = QString::fromUtf8(nom);
        int trouve = -1;
        for (int c = 0; c < lignes[0].size() && trouve < 0; ++c) {
            if (lignes[0][c].trimmed().compare(attendu, Qt::CaseInsensitive) == 0)
                trouve = c;
        }
        colonnes << trouve;
    }
    if (colonnes.contains(-1)) {
        m_station.journal().EcrireErreur(ContexteClasseur, MauvaisFormat);
        return false;
    }

    Ecriture ecriture(*base, ContexteClasseur, m_station);
    if (!ecriture.preparer(QStringLiteral("NoBadge"))
        || !ecriture.charger(QStringLiteral("Services"), QStringLiteral("NoService"), QStringLiteral("NomService"))
        || !ecriture.charger(QStringLiteral("ProfileQuota"), QStringLiteral("NoQuota"), QStringLiteral("Profile")))
        return false;
    const qint64 total = lignes.size() - 1;
    qint64 fait = 0;
    for (qsizetype i = 1; i < lignes.size(); ++i, ++fait) {
        if (m_progression && fait % 100 == 0)
            m_progression(fait, total);
        const QStringList& l = lignes[i];
        const QString k = l.value(colonnes[0]).trimmed();
        if (k.isEmpty())
            break;
        const QString nomProfil = l.value(colonnes[3]);
        const auto profil = ecriture.numero(QStringLiteral("ProfileQuota"), nomProfil.trimmed());
        const qint64 trouve = ecriture.chercher(k);
        if (trouve < 0)
            return false;
        if (trouve > 0) {
            const bool ok = profil
                ? ecriture.modifier(QStringLiteral("Quota = ?, MachineAutorise = ?"), { *profil, MachinesClasseur }, trouve)
                : ecriture.modifier(QStringLiteral("MachineAutorise = ?"), { MachinesClasseur }, trouve);
            if (!ok)
                return false;
            continue;
        }
        const auto service = ecriture.numero(QStringLiteral("Services"), nomProfil.left(3).trimmed());
        if (!ecriture.ajouter({ k, k, l.value(colonnes[1]), l.value(colonnes[2]), QVariant(QMetaType::fromType<QString>()),
                SiteClasseur, service ? QVariant(*service) : QVariant(QMetaType::fromType<int>()),
                profil.value_or(m_station.ProfilIllimite), TailleChaussure, TailleMain, MachinesClasseur }))
            return false;
    }
    if (m_progression)
        m_progression(fait, total);
    return ecriture.terminer();
}
