#pragma once

// A station with cabinets for the maintenance scenarios: the whole station
// of ScenarioStation (virtual clock, keypad, display recorder, service loop
// on demand), automat.ini naming its cabinets, and helpers that lay out
// cabinets the way an installation does (one slot row per slot, numbered
// floor by floor), their planograms and the warehouse stock.

#include "support/ScenarioStation.h"
#include "maintenance/ModeleMachine.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QTest>

class ArmoiresDeTest : public ScenarioStation
{
public:
    // Cabinets N .. N + C - 1; `types` lists the [Type] keys Machine1, Machine2, ...
    static QString ini(int numeroMachine, int nbMachine, const QList<int>& types = { 1 }, const QString& badge = QStringLiteral("1"))
    {
        QString texte = QStringLiteral("[Base de donnée]\nNom=EPI\nMoteur=SQLITE\n[Machine]\nNbMachine=%1\nNumero Machine=%2\n"
                                       "Langue=FR\nSTOP=NON\n[Type]\n")
                            .arg(nbMachine)
                            .arg(numeroMachine);
        for (int i = 0; i < types.size(); ++i)
            texte += QStringLiteral("Machine%1=%2\n").arg(i + 1).arg(types.at(i));
        return texte + QStringLiteral("[Badge]\nTypeLecteurBadge=%1\nFormatBadge=HE-XXXXXXXX\n").arg(badge);
    }

    explicit ArmoiresDeTest(const QString& automatIni = ini(1, 1))
        : ScenarioStation(automatIni)
    {
        station.catalogue.setMessageAttente(QStringLiteral("PASSEZ VOTRE BADGE !"));
    }

    // The Machines row and every slot of a cabinet of `type`, all empty.
    void armoire(int numero, const QString& chargement, int type) const
    {
        sql(QStringLiteral("INSERT INTO Machines (NoMachine, Chargement, Type) VALUES (?, ?, ?)"), { numero, chargement, type });
        const ModeleMachine::Dimensions d = ModeleMachine::dimensions(type);
        for (int etage = 1; etage <= d.etages; ++etage) {
            for (int colonne = 1; colonne <= d.colonnes; ++colonne) {
                sql(QStringLiteral("INSERT INTO EmplacementsMachine1 (NoMachine, NoEmpl, Etage, Colonne) VALUES (?, ?, ?, ?)"),
                    { numero, (etage - 1) * d.colonnes + colonne, etage, colonne });
            }
        }
    }
    // Unit `unite` of the cabinet gets `reference` (an invalid QVariant: NULL).
    void plan(int numero, int unite, const QVariant& reference) const
    {
        sql(QStringLiteral("INSERT INTO ConfigMachines (NoMachine, Etage, ReferenceArticle, CodeArticle) VALUES (?, ?, ?, ?)"),
            { numero, unite, reference.isValid() ? reference : QVariant(QMetaType::fromType<int>()), unite + 10 });
    }
    void article(qint64 reference, int stock) const
    {
        sql(QStringLiteral("INSERT INTO ArticleEnStock (Reference, CodeArticle, Designation, QteEnStock) VALUES (?, ?, ?, ?)"),
            { reference, reference % 100, QStringLiteral("Article %1").arg(reference), stock });
    }
    void charger(int numero, int noEmpl, qint64 reference, const QString& date = QStringLiteral("2026-01-05T08:00:00.000")) const
    {
        sql(QStringLiteral("UPDATE EmplacementsMachine1 SET Reference = ?, DateChargement = ? WHERE NoMachine = ? AND NoEmpl = ?"),
            { reference, date, numero, noEmpl });
    }

    int stock(qint64 reference) const
    {
        return valeur(QStringLiteral("SELECT QteEnStock FROM ArticleEnStock WHERE Reference = ?"), { reference }).toInt();
    }
    QVariant reference(int numero, int noEmpl) const
    {
        return valeur(QStringLiteral("SELECT Reference FROM EmplacementsMachine1 WHERE NoMachine = ? AND NoEmpl = ?"), { numero, noEmpl });
    }
    QString dateChargement(int numero, int noEmpl) const
    {
        return valeur(QStringLiteral("SELECT DateChargement FROM EmplacementsMachine1 WHERE NoMachine = ? AND NoEmpl = ?"), { numero, noEmpl })
            .toString();
    }
    // Slots of the cabinet holding `reference` (any article when invalid).
    int charges(int numero, const QVariant& reference = {}) const
    {
        if (!reference.isValid())
            return valeur(QStringLiteral("SELECT COUNT(Reference) FROM EmplacementsMachine1 WHERE NoMachine = ?"), { numero }).toInt();
        return valeur(QStringLiteral("SELECT COUNT(*) FROM EmplacementsMachine1 WHERE NoMachine = ? AND Reference = ?"), { numero, reference })
            .toInt();
    }
    // Slots of the cabinet in unit column `colonne` = `unite` holding something.
    int chargesUnite(int numero, const QString& colonne, int unite) const
    {
        return valeur(QStringLiteral("SELECT COUNT(Reference) FROM EmplacementsMachine1 WHERE NoMachine = ? AND ") + colonne
                + QStringLiteral(" = ?"),
            { numero, unite })
            .toInt();
    }

    // A fault manual in the folder, so that its window stays open.
    void manuelPannes() const
    {
        QVERIFY(dossier.ecrire(QStringLiteral("Manuel Panne/grafcvar.h"), "#define STATE_0010 110\r\n"));
        QVERIFY(dossier.ecrire(QStringLiteral("panne.txt"), "Mon Mar  2 08:12:40 2026\r\n0110 Tambour\r\n"));
        const QString nom = QStringLiteral("manuel-pannes");
        {
            QSqlDatabase manuel = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), nom);
            manuel.setDatabaseName(dossier.chemin(QStringLiteral("Manuel Panne/panne.mdb")));
            QVERIFY(manuel.open());
            QSqlQuery requete(manuel);
            QVERIFY(requete.exec(QStringLiteral("CREATE TABLE panne (ETAPE INTEGER, Commentaires TEXT, Statut TEXT, RELAIS TEXT, CAPTEURS TEXT)")));
            QVERIFY(requete.exec(QStringLiteral("INSERT INTO panne VALUES (10, 'Tambour', 'Arrêt', 'KM1', 'S1')")));
        }
        QSqlDatabase::removeDatabase(nom);
    }

    // Runs a statement; a failing fixture statement is reported at once.
    void sql(const QString& texte, const QVariantList& valeurs = {}) const
    {
        const QSqlQuery q = base->executer(texte, valeurs);
        if (!q.isActive())
            qFatal("%s: %s", qPrintable(texte), qPrintable(q.lastError().text()));
    }
};
