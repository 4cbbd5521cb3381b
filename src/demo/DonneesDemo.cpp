/*
 * Builds a demo station folder: it writes the automat.ini settings, creates the error log, opens
 * EPI.db and seeds it, then adds the image folder. Seeding runs inside one transaction through
 * Remplisseur, whose steps go in a fixed order. Company, reference tables, cabinets with
 * planograms and slots, articles, employees, quotas and sales each build on rows written before
 * them. One seeded random generator feeds slot loading and sales, and the first failing statement
 * stops the run and leaves its message for the caller.
 */
#include "demo/DonneesDemo.h"

#include "core/FnVeradav.h"
#include "core/JournalErreurs.h"
#include "data/Base.h"
#include "data/Transaction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlError>

#include <array>

namespace {

const QString SectionBase = QStringLiteral("Base de donn\u00e9e");

// One automat.ini entry; ecrireReglages reads the section as UTF-8 but the key and value as
// Latin-1.
struct Cle
{
    const char* section;
    const char* cle;
    const char* valeur;
};

// Every key a station reads, with the demo's values.
const Cle Reglages[] = {
    { "Base de donn\u00e9e", "Nom", "EPI" },
    { "Base de donn\u00e9e", "Moteur", "SQLITE" },
    { "Base de donn\u00e9e", "Serveur", "" },
    { "Base de donn\u00e9e", "P", "" },
    { "Base de donn\u00e9e", "Utilisateur", "" },
    { "Base de donn\u00e9e", "TransfertSAP", "NON" },
    { "Base de donn\u00e9e", "SauvegardeAutomatique", "OUI" },
    { "Base de donn\u00e9e", "HeureSauvegarde", "02:30" },
    { "Base de donn\u00e9e", "CheminSauvegarde", "" },
    { "Machine", "NbMachine", "2" },
    { "Machine", "Numero Machine", "1" },
    { "Machine", "Langue", "FR" },
    { "Machine", "ChoixLangue", "NON" },
    { "Machine", "TempoDemmarrage", "NON" },
    { "Machine", "DebitQteParPaquet", "NON" },
    { "Machine", "EcranTactile", "NON" },
    { "Machine", "ModuleExtentionMaitre", "0" },
    { "Machine", "MachineServeur", "OUI" },
    { "Machine", "VALDORIAN", "NON" },
    { "Machine", "CORVO", "NON" },
    { "Machine", "MERIDIANE", "NON" },
    { "Machine", "SPS", "NON" },
    { "Machine", "TempoFermetureTrappe", "90" },
    { "Machine", "ListeProduitDefilante", "NON" },
    { "Machine", "ColonneExtention8casiers ", "NON" },
    { "Machine", "STOP", "NON" },
    { "machine", "DemmarrerPcAny", "NON" },
    { "PortCom", "PortModem", "0" },
    { "PortCom", "PortLecteurBadge", "1" },
    { "PortCom", "portecran", "2" },
    { "Profile", "TypeSelectionQuota", "1" },
    { "Profile", "QuotaWeekEnd ", "NON" },
    { "Badge", "TypeLecteurBadge", "1" },
    { "Badge", "Initialisation", "NON" },
    { "Badge", "InitBadgeUneFois", "NON" },
    { "Badge", "ResetLecteur", "NON" },
    { "Badge", "AutoEnregistrement", "NON" },
    { "Badge", "LongeurNoMatricule", "5" },
    { "Badge", "FormatBadge", "" },
    { "Email", "ConnexionModem ", "NON" },
    { "Email", "SMTP", "localhost" },
    { "Email", "Port", "8025" },
    { "Email", "Mailto", "magasin@demo.invalid" },
    { "Email", "Mailto2", "" },
    { "Email", "MailFrom", "armoire@demo.invalid" },
    { "Email", "User", "" },
    { "Email", "Pass", "" },
};

// Cabinet 1: type 2 (5 floors x 18 columns) loaded by floor;
// cabinet 2: type 1 (4 floors x 9 columns) loaded by column.
struct Armoire
{
    // Also picks the planogram: cabinet 1 uses PlanArmoire1 by floor, any other uses PlanArmoire2
    // by column.
    int numero;
    // Written both to Machines.Type and to the Type/MachineN key of automat.ini.
    int type;
    // Slots are etages times colonnes: 5 x 18 = 90 for cabinet 1, 4 x 9 = 36 for cabinet 2.
    int etages;
    int colonnes;
    const char* chargement;
    const char* emplacement;
};
// Entry i is machine i+1; ecrireReglages relies on that order when it indexes with machine - 1.
const std::array<Armoire, 2> Armoires { {
    { 1, 2, 5, 18, "ETAGE", "Atelier mécanique" },
    { 2, 1, 4, 9, "COLONNE", "Magasin central" },
} };

struct Article
{
    // The key every other table points to; it also names the article's picture and makes its
    // barcode.
    int reference;
    int code;
    const char* designation;
    // Matches the Familles numbers 1 to 7 inserted by references() and the families of the quota
    // rules.
    int famille;
    int taille; // 0: none
    // One of the suppliers 1 to 4 inserted by references().
    int fournisseur;
    const char* refFournisseur;
    // Purchase unit price; articles() stores 1.3 times it as the selling price and times the stock
    // as the stock value.
    double prix;
    int stock;
    int alerte;
};

// Gloves come in sizes 7 to 10 (Tailles 7..10), shoes in 39 to 45.
const Article Articles[] = {
    { 1001, 11, "Gant nitrile T7", 1, 7, 1, "NIT-07", 0.45, 200, 40 },
    { 1002, 12, "Gant nitrile T8", 1, 8, 1, "NIT-08", 0.45, 240, 40 },
    { 1003, 13, "Gant nitrile T9", 1, 9, 1, "NIT-09", 0.45, 220, 40 },
    { 1004, 14, "Gant nitrile T10", 1, 10, 1, "NIT-10", 0.45, 120, 40 },
    { 1005, 15, "Gant anti-coupure T8", 1, 8, 2, "AC5-08", 6.90, 30, 10 },
    { 1006, 16, "Gant anti-coupure T9", 1, 9, 2, "AC5-09", 6.90, 28, 10 },
    { 1007, 17, "Gant anti-coupure T10", 1, 10, 2, "AC5-10", 6.90, 4, 10 },
    { 1008, 18, "Gant cuir soudeur T10", 1, 10, 2, "CUS-10", 9.80, 12, 5 },
    { 1009, 19, "Gant chimique T9", 1, 9, 1, "CHI-09", 4.20, 25, 8 },
    { 1010, 21, "Masque FFP2", 2, 0, 1, "FFP2-S", 0.95, 500, 100 },
    { 1011, 22, "Masque FFP3 à valve", 2, 0, 1, "FFP3-V", 2.40, 150, 50 },
    { 1012, 23, "Demi-masque cartouches A2P3", 2, 0, 3, "DM-A2P3", 24.50, 10, 3 },
    { 1013, 31, "Lunettes incolores", 3, 0, 3, "LUN-IN", 3.10, 60, 15 },
    { 1014, 32, "Lunettes teintées", 3, 0, 3, "LUN-TE", 3.60, 40, 10 },
    { 1015, 33, "Surlunettes", 3, 0, 3, "SURL", 4.80, 20, 5 },
    { 1016, 41, "Bouchons d'oreilles (paire)", 4, 0, 1, "BOU-200", 0.12, 1000, 200 },
    { 1017, 42, "Arceau antibruit", 4, 0, 3, "ARC-SNR", 5.70, 15, 5 },
    { 1018, 43, "Casque antibruit", 4, 0, 3, "CAB-30", 18.90, 6, 3 },
    { 1019, 51, "Chaussures de sécurité S3 39", 5, 39, 4, "S3-39", 54.00, 4, 2 },
    { 1020, 52, "Chaussures de sécurité S3 40", 5, 40, 4, "S3-40", 54.00, 6, 2 },
    { 1021, 53, "Chaussures de sécurité S3 41", 5, 41, 4, "S3-41", 54.00, 8, 2 },
    { 1022, 54, "Chaussures de sécurité S3 42", 5, 42, 4, "S3-42", 54.00, 8, 2 },
    { 1023, 55, "Chaussures de sécurité S3 43", 5, 43, 4, "S3-43", 54.00, 6, 2 },
    { 1024, 56, "Chaussures de sécurité S3 44", 5, 44, 4, "S3-44", 54.00, 1, 2 },
    { 1025, 57, "Chaussures de sécurité S3 45", 5, 45, 4, "S3-45", 54.00, 3, 2 },
    { 1026, 61, "Combinaison jetable type 5/6", 6, 0, 1, "CJ-56", 7.30, 40, 10 },
    { 1027, 62, "Gilet haute visibilité", 6, 0, 4, "GHV-J", 4.50, 25, 5 },
    { 1028, 63, "Tablier PVC", 6, 0, 1, "TAB-PVC", 6.10, 12, 4 },
    { 1029, 71, "Casque de chantier", 7, 0, 3, "CAS-BL", 11.20, 10, 3 },
    { 1030, 72, "Charlotte jetable (x10)", 7, 0, 1, "CHA-10", 1.10, 80, 20 },
};

// The planogram: articles of the loading units of cabinet 1 (5 floors) and 2 (9 columns).
const std::array<int, 5> PlanArmoire1 { 1010, 1002, 1003, 1013, 1016 };
// Every reference in both plans must appear in Articles, because planogramme and vente dereference
// the lookup without a null check. Their sizes must match the 5 floors and 9 columns looped over
// in armoires().
const std::array<int, 9> PlanArmoire2 { 1001, 1004, 1005, 1006, 1011, 1014, 1017, 1021, 1022 };

// Employee i takes Noms[(i - 1) % 25], so names repeat from employee 26.
const std::array<const char*, 25> Noms { "Martin", "Bernard", "Dubois", "Thomas", "Robert", "Richard", "Petit",
    "Durand", "Leroy", "Moreau", "Simon", "Laurent", "Lefebvre", "Michel", "Garcia", "David", "Bertrand", "Roux",
    "Vincent", "Fournier", "Morel", "Girard", "André", "Mercier", "N'Diaye" };
// Employee i takes Prenoms[(i * 7) % 20]; for example, i = 3 gives 21 % 20 = 1, "Marie".
const std::array<const char*, 20> Prenoms { "Paul", "Marie", "Julien", "Sophie", "Nicolas", "Camille", "Thomas",
    "Léa", "Pierre", "Chloé", "Antoine", "Emma", "Hugo", "Manon", "Lucas", "Inès", "Karim", "Zoé", "Mathis", "Élodie" };

// Writes all demo business rows through one Base, keeping the first error it meets.
class Remplisseur
{
public:
    // The fixed seed makes every random draw repeat from run to run, so only maintenant changes
    // the generated dates.
    Remplisseur(Base& base, const QDateTime& maintenant)
        : m_base(base)
        , m_maintenant(maintenant)
        , m_hasard(20260302)
    {
    }

    // Short-circuits at the first step that fails. ventes must come last: it reads employees back
    // by badge and joins articles with families, suppliers and sizes.
    bool executer()
    {
        return societe() && references() && armoires() && articles() && utilisateurs() && quotas() && ventes();
    }

    // Empty unless a step failed.
    QString erreur() const { return m_erreur; }

private:
    // Success is judged by the query being active. On failure the driver's message is kept with
    // the first 60 characters of the statement, to show which one failed.
    bool sql(const QString& texte, const QVariantList& valeurs = {})
    {
        const QSqlQuery requete = m_base.executer(texte, valeurs);
        if (requete.isActive())
            return true;
        m_erreur = requete.lastError().text() + QStringLiteral(" : ") + texte.left(60);
        return false;
    }

    // Linear search of Articles; null when the reference is absent.
    const Article* article(int reference) const
    {
        for (const Article& a : Articles) {
            if (a.reference == reference)
                return &a;
        }
        return nullptr;
    }

    // Has no WHERE clause, so every InfoSociete row takes the demo company.
    bool societe()
    {
        return sql(QStringLiteral("UPDATE InfoSociete SET StructBadge = ?, Nom = ?, Adresse = ?, CodePostal = ?, Ville = ?"),
            { QStringLiteral("PO XXXXXXXXXX"), QStringLiteral("Démo Industries"), QStringLiteral("12 rue des Ateliers"),
                QStringLiteral("69007"), QStringLiteral("Lyon") });
    }

    // Each insert runs only if all earlier ones succeeded; the maintenance badge comes from
    // DonneesDemo::BadgeMaintenance.
    bool references()
    {
        bool ok = sql(QStringLiteral("INSERT INTO Familles VALUES (1, 'Gants'), (2, 'Protection respiratoire'), "
                                     "(3, 'Protection des yeux'), (4, 'Protection auditive'), (5, 'Chaussures'), "
                                     "(6, 'Vêtements'), (7, 'Protection de la tête')"));
        // A size's id is the size itself (7 is named "T7", 42 is named "42"), so Article.taille
        // can be stored directly as a key into Tailles.
        for (int t = 7; ok && t <= 10; ++t)
            ok = sql(QStringLiteral("INSERT INTO Tailles VALUES (?, ?, ?)"), { t, QStringLiteral("T%1").arg(t), t });
        for (int t = 39; ok && t <= 45; ++t)
            ok = sql(QStringLiteral("INSERT INTO Tailles VALUES (?, ?, ?)"), { t, QString::number(t), t });
        return ok
            && sql(QStringLiteral("INSERT INTO Fournisseur (No, CodeFournisseur, Societe, Adresse, CodePostal, Ville, NomContact, Tel) VALUES "
                                  "(1, 'F001', 'Protec Distribution', '4 avenue du Port', '13002', 'Marseille', 'J. Roche', '04 91 00 00 01'), "
                                  "(2, 'F002', 'Mains Sûres', '18 rue Lavoisier', '59000', 'Lille', 'A. Caron', '03 20 00 00 02'), "
                                  "(3, 'F003', 'Optique & Sécurité', '2 place Bellecour', '69002', 'Lyon', 'S. Faure', '04 72 00 00 03'), "
                                  "(4, 'F004', 'Pieds Tranquilles', 'ZI des Forges', '25000', 'Besançon', 'M. Girod', '03 81 00 00 04')"))
            && sql(QStringLiteral("INSERT INTO Sites VALUES (1, 'Lyon Gerland'), (2, 'Vénissieux')"))
            && sql(QStringLiteral("INSERT INTO Services VALUES (1, 'Production'), (2, 'Maintenance'), (3, 'Logistique'), (4, 'Qualité')"))
            && sql(QStringLiteral("INSERT INTO ProfileQuota VALUES (1, 'ILLIMITÉ'), (2, 'Opérateur'), (3, 'Technicien'), (4, 'Visiteur')"))
            && sql(QStringLiteral("INSERT INTO BadgeMaintenance VALUES (?)"), { QString::fromLatin1(DonneesDemo::BadgeMaintenance) });
    }

    // Writes the machines, then one planogram row per loading unit, then every slot of each
    // cabinet.
    bool armoires()
    {
        for (const Armoire& armoire : Armoires) {
            if (!sql(QStringLiteral("INSERT INTO Machines (NoMachine, Chargement, Type, Location) VALUES (?, ?, ?, ?)"),
                    { armoire.numero, QString::fromLatin1(armoire.chargement), armoire.type, QString::fromUtf8(armoire.emplacement) }))
                return false;
        }
        for (int etage = 1; etage <= 5; ++etage) {
            // at() throws rather than reading past the plan if the loop bound and the plan's size
            // disagree.
            if (!planogramme(1, etage, PlanArmoire1.at(etage - 1)))
                return false;
        }
        for (int colonne = 1; colonne <= 9; ++colonne) {
            if (!planogramme(2, colonne, PlanArmoire2.at(colonne - 1)))
                return false;
        }
        for (const Armoire& armoire : Armoires) {
            // Slots are numbered from 1 to etages x colonnes within each cabinet: 90 for cabinet 1
            // and 36 for cabinet 2.
            for (int numero = 1; numero <= armoire.etages * armoire.colonnes; ++numero) {
                if (!emplacement(armoire, numero))
                    return false;
            }
        }
        return true;
    }

    // Copies the article's code next to its reference; the reference must exist in Articles.
    bool planogramme(int machine, int unite, int reference)
    {
        return sql(QStringLiteral("INSERT INTO ConfigMachines (NoMachine, Etage, ReferenceArticle, CodeArticle) VALUES (?, ?, ?, ?)"),
            { machine, unite, reference, article(reference)->code });
    }

    // About four slots in five are loaded with their unit's article, in the last weeks.
    bool emplacement(const Armoire& armoire, int numero)
    {
        // Slots run row by row. In cabinet 1 (18 columns), slot 20 gives floor (19 / 18) + 1 = 2
        // and column (19 % 18) + 1 = 2.
        const int etage = (numero - 1) / armoire.colonnes + 1;
        const int colonne = (numero - 1) % armoire.colonnes + 1;
        // The unit is the floor for cabinet 1 and the column for cabinet 2. Slot 20 of cabinet 1
        // is floor 2, so article 1002; slot 20 of cabinet 2 (9 columns) is column 2, so article
        // 1004.
        const int unite = armoire.numero == 1 ? etage : colonne;
        const int reference = armoire.numero == 1 ? PlanArmoire1.at(unite - 1) : PlanArmoire2.at(unite - 1);
        // bounded(5) yields 0 to 4, and only 0 leaves the slot empty.
        const bool charge = m_hasard.bounded(5) != 0;
        // Goes 1 to 29 days back, the upper bound being exclusive, then up to 36000 seconds (ten
        // hours) earlier. The dates are drawn even for empty slots, so the draw sequence does not
        // depend on loading.
        const QDateTime chargement = m_maintenant.addDays(-m_hasard.bounded(1, 30)).addSecs(-m_hasard.bounded(36000));
        // Drops the seconds, so load times are stored to the minute.
        const QDateTime minute(chargement.date(), QTime(chargement.time().hour(), chargement.time().minute()));
        // An empty slot gets a null reference and a null date instead of values.
        return sql(QStringLiteral("INSERT INTO EmplacementsMachine1 (NoMachine, NoEmpl, Etage, Colonne, Reference, DateChargement) "
                                  "VALUES (?, ?, ?, ?, ?, ?)"),
            { armoire.numero, numero, etage, colonne, charge ? QVariant(reference) : QVariant(QMetaType::fromType<int>()),
                charge ? m_base.date(minute) : QVariant(QMetaType::fromType<QString>()) });
    }

    // Each article gets one per pack, creation 400 days ago, last movement 2 days ago, a delay of
    // 7 and its reference as image name.
    bool articles()
    {
        for (const Article& a : Articles) {
            // Size 0 becomes a null int, since Tailles has no row 0.
            const QVariant taille = a.taille ? QVariant(a.taille) : QVariant(QMetaType::fromType<int>());
            if (!sql(QStringLiteral("INSERT INTO ArticleEnStock (Reference, CodeArticle, Designation, Famille, Taille, NoFournisseur, "
                                    "RefFournisseur, QteEnStock, QteParPaket, PrixAchatUnit, Prix, PrixAchatGlobal, StockAlert, "
                                    "DateCreation, DateDernierMouvement, CodeBar, DelaiLivraison, Image) "
                                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                    { a.reference, a.code, QString::fromUtf8(a.designation), a.famille, taille, a.fournisseur,
                        QString::fromLatin1(a.refFournisseur), a.stock, a.prix, a.prix * 1.3, a.prix * a.stock, a.alerte,
                        m_base.date(m_maintenant.addDays(-400)), m_base.date(m_maintenant.addDays(-2)),
                        QStringLiteral("376%1").arg(a.reference, 10, 10, QLatin1Char('0')), 7,
                        QString::number(a.reference) }))
                return false;
        }
        return true;
    }

    // Makes fifty employees with sizes that always exist in Tailles: shoes 39 + i % 7 (39 to 45),
    // hands 7 + i % 4 (7 to 10). Sites alternate through 1 + i % 2.
    bool utilisateurs()
    {
        for (int i = 1; i <= 50; ++i) {
            // Employees 1 and 2 are unlimited (profile 1), multiples of 10 are visitors (4), other
            // multiples of 4 are technicians (3), and the rest are operators (2). For example, i =
            // 20 is 4, i = 12 is 3 and i = 5 is 2.
            const int profil = i <= 2 ? 1 : (i % 10 == 0 ? 4 : (i % 4 == 0 ? 3 : 2));
            // Technicians go to Maintenance; others go to Logistique when i % 3 is 0, else Qualité
            // when i % 7 is 0, else Production. For example, i = 21 is Logistique and i = 14 is
            // Qualité.
            const int service = profil == 3 ? 2 : (i % 3 == 0 ? 3 : (i % 7 == 0 ? 4 : 1));
            if (!sql(QStringLiteral("INSERT INTO Utilisateurs (Nom, Prenom, NoBadge, MatriculeSalarie, TailleChaussure, TailleMain, "
                                    "Service, Site, Quota, MachineAutorise, Langue) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                    { QString::fromUtf8(Noms.at((i - 1) % Noms.size())), QString::fromUtf8(Prenoms.at((i * 7) % Prenoms.size())),
                        DonneesDemo::badge(i), QStringLiteral("%1").arg(20000 + i), 39 + i % 7, 7 + i % 4, service, 1 + i % 2,
                        profil, i % 9 == 0 ? QStringLiteral("2") : QStringLiteral("1,2"), QStringLiteral("FR") }))
                return false;
        }
        return true;
    }

    // Each rule expands to one Quota row per article of its family, with NoQota holding the
    // profile: the operators' glove rule alone gives 9 rows (1001 to 1009). Profile 1 gets no rows
    // at all.
    bool quotas()
    {
        // Operators: gloves and masks weekly, shoes twice a year. Technicians get more.
        struct Regle
        {
            int profil;
            int famille;
            int periodicite;
            int quantite;
        };
        const std::array<Regle, 12> regles { {
            { 2, 1, 7, 5 },
            { 2, 2, 7, 5 },
            { 2, 3, 90, 1 },
            { 2, 4, 7, 10 },
            { 2, 5, 180, 1 },
            { 2, 6, 30, 2 },
            { 3, 1, 7, 10 },
            { 3, 2, 7, 10 },
            { 3, 3, 60, 2 },
            { 3, 5, 180, 1 },
            { 4, 3, 1, 1 },
            { 4, 7, 1, 1 },
        } };
        for (const Regle& regle : regles) {
            for (const Article& a : Articles) {
                if (a.famille == regle.famille
                    && !sql(QStringLiteral("INSERT INTO Quota (NoQota, RefArticle, Periodicite, QtePermise) VALUES (?, ?, ?, ?)"),
                        { regle.profil, a.reference, regle.periodicite, regle.quantite }))
                    return false;
            }
        }
        return true;
    }

    // Three months of withdrawals on working days, recorded as the cycle records them.
    bool ventes()
    {
        // Walks from 91 days back up to yesterday, oldest first, skipping Saturdays and Sundays
        // (dayOfWeek 6 and 7).
        for (int jour = 91; jour >= 1; --jour) {
            const QDate date = m_maintenant.date().addDays(-jour);
            if (date.dayOfWeek() > 5)
                continue;
            // Gives 4 to 9 withdrawals a day, at times between 06:00:00 and 19:59:59.
            const int nombre = 4 + m_hasard.bounded(6);
            for (int n = 0; n < nombre; ++n) {
                if (!vente(QDateTime(date, QTime(6 + m_hasard.bounded(14), m_hasard.bounded(60), m_hasard.bounded(60)))))
                    return false;
            }
        }
        return true;
    }

    // Records one withdrawal of one unit. It picks a random employee 1 to 50, a random machine and
    // an article from that machine's planogram, so only planned articles are ever sold.
    bool vente(const QDateTime& quand)
    {
        const int employe = 1 + m_hasard.bounded(50);
        const int machine = 1 + m_hasard.bounded(2);
        const int reference = machine == 1 ? PlanArmoire1.at(m_hasard.bounded(int(PlanArmoire1.size())))
                                           : PlanArmoire2.at(m_hasard.bounded(int(PlanArmoire2.size())));
        // Reads the employee back through the station's own badge lookup; its Nom, Prenom, site,
        // service and Quota columns fill the sale.
        QSqlQuery personne = m_base.BadgeIndentifie(DonneesDemo::badge(employe));
        if (!personne.next()) {
            m_erreur = QStringLiteral("employé de démo introuvable");
            return false;
        }
        const Article& a = *article(reference);
        // LEFT JOINs keep the row when a link is missing; for example, an article without size
        // yields a null size name.
        QSqlQuery details = m_base.executer(QStringLiteral(
                                                "SELECT Familles.NomFamille, Fournisseur.CodeFournisseur, Fournisseur.Societe, Tailles.Taille "
                                                "FROM ArticleEnStock LEFT JOIN Familles ON Familles.NoFamille = ArticleEnStock.Famille "
                                                "LEFT JOIN Fournisseur ON Fournisseur.No = ArticleEnStock.NoFournisseur "
                                                "LEFT JOIN Tailles ON Tailles.NoTaille = ArticleEnStock.Taille WHERE Reference = ?"),
            { reference });
        if (!details.next()) {
            m_erreur = details.lastError().text();
            return false;
        }
        QSqlError erreur;
        // Writes the sale header with movement type 1 and total equal to the unit price, since the
        // quantity is 1. It returns the generated NumVente, or an invalid value with erreur
        // filled.
        const QVariant numero = m_base.insererAvecIdentifiant(QStringLiteral("Ventes"),
            { QStringLiteral("LaDate"), QStringLiteral("Utilisateur"), QStringLiteral("Nom"), QStringLiteral("Prenom"),
                QStringLiteral("TypeMouvement"), QStringLiteral("Total") },
            { m_base.date(quand), DonneesDemo::badge(employe), personne.value(QStringLiteral("Nom")),
                personne.value(QStringLiteral("Prenom")), 1, a.prix },
            QStringLiteral("NumVente"), erreur);
        if (!numero.isValid()) {
            m_erreur = erreur.text();
            return false;
        }
        // One detail line per sale, linked by the new NumVente and marked as already transferred;
        // the employee's Quota column is stored as Profile.
        return sql(QStringLiteral("INSERT INTO DetailVente (NumVente, Reference, Designation, Quantite, PrixAchatUnit, NomFamille, NoFamille, "
                                  "NomSite, NoSite, NomService, NoService, Profile, CodeFournisseur, Societe, RefFournisseur, Taille, "
                                  "NoMachine, TransfertOK) VALUES (?, ?, ?, 1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1)"),
            { numero, reference, QString::fromUtf8(a.designation), a.prix, details.value(0), a.famille,
                personne.value(QStringLiteral("NomSite")), personne.value(QStringLiteral("NoSite")),
                personne.value(QStringLiteral("NomService")), personne.value(QStringLiteral("NoService")),
                personne.value(QStringLiteral("Quota")), details.value(1), details.value(2), QString::fromLatin1(a.refFournisseur),
                details.value(3), machine });
    }

    // Not owned; it must outlive the filler.
    Base& m_base;
    // Reference instant for every relative date written.
    QDateTime m_maintenant;
    // Shared by emplacement, ventes and vente, so adding or reordering a draw changes all data
    // generated after it.
    QRandomGenerator m_hasard;
    QString m_erreur;
};

// Writes each entry of Reglages, then Type/Machine1 to Machine10. It stops at the first write that
// fails.
bool ecrireReglages(const QString& ini)
{
    for (const Cle& cle : Reglages) {
        if (!FnVeradav::EcrireIniString(ini, QString::fromUtf8(cle.section), QString::fromLatin1(cle.cle), QString::fromLatin1(cle.valeur)))
            return false;
    }
    for (int machine = 1; machine <= 10; ++machine) {
        // Machine 1 gets type 2 and machine 2 gets type 1 from Armoires; machines 3 to 10 default
        // to type 1.
        const int type = machine <= int(Armoires.size()) ? Armoires.at(machine - 1).type : 1;
        if (!FnVeradav::EcrireIniString(ini, QStringLiteral("Type"), QStringLiteral("Machine%1").arg(machine), QString::number(type)))
            return false;
    }
    return true;
}

} // namespace

// Gives "04" followed by 10000000 + employe x 7919 padded to eight digits. Employee 1 gives
// "0410007919" and employee 50 gives "0410395950", so the fifty badges are distinct and never
// equal the maintenance badge.
QString DonneesDemo::badge(int employe)
{
    return QStringLiteral("04%1").arg(10000000 + employe * 7919, 8, 10, QLatin1Char('0'));
}

// Any failure returns before valider, so nothing is committed. Transaction start and commit errors
// come from the connection, and step errors come from Remplisseur.
bool DonneesDemo::remplir(Base& base, const QDateTime& maintenant, QString& erreur)
{
    Transaction transaction(base);
    if (!transaction.active()) {
        erreur = base.connexion().lastError().text();
        return false;
    }
    Remplisseur remplisseur(base, maintenant);
    if (!remplisseur.executer()) {
        erreur = remplisseur.erreur();
        return false;
    }
    if (!transaction.valider()) {
        erreur = base.connexion().lastError().text();
        return false;
    }
    return true;
}

// A failure removes the whole folder only when this call created it. A folder that already existed
// is kept, and only the database files and automat.ini written here are removed.
bool DonneesDemo::creerDossier(const QString& dossier, QString* erreur, const QDateTime& maintenant)
{
    QString message;
    const QDir repertoire(dossier);
    const bool existait = repertoire.exists();
    // File names are appended straight to racine below, so it is used with its trailing separator.
    const QString racine = FnVeradav::CheminAvecBackslash(repertoire.absolutePath());
    auto echec = [&](const QString& texte) {
        if (erreur)
            *erreur = texte;
        if (!existait)
            QDir(racine).removeRecursively();
        return false;
    };
    // An existing automat.ini means a station is already there, and it is never overwritten.
    if (existait && QFileInfo::exists(racine + QStringLiteral("automat.ini")))
        return echec(QStringLiteral("%1 holds a station already").arg(dossier));
    if (!QDir().mkpath(racine))
        return echec(QStringLiteral("cannot create %1").arg(dossier));
    if (!ecrireReglages(racine + QStringLiteral("automat.ini")))
        return echec(QStringLiteral("cannot write %1automat.ini").arg(racine));
    if (!JournalErreurs(racine).creer())
        return echec(QStringLiteral("cannot create the error log in %1").arg(racine));
    {
        const QString fichier = racine + QStringLiteral("EPI.db");
        const std::unique_ptr<Base> base = Base::ouvrirSqlite(fichier, message);
        if (!base->estOuverte())
            return echec(message);
        if (!remplir(*base, maintenant, message)) {
            // The database is closed before its files are removed, including the SQLite -wal and
            // -shm side files.
            base->fermer();
            for (const char* suffixe : { "", "-wal", "-shm" })
                QFile::remove(fichier + QLatin1String(suffixe));
            QFile::remove(racine + QStringLiteral("automat.ini"));
            return echec(message);
        }
    }
    QDir().mkpath(racine + QStringLiteral("image"));
    return true;
}
