#include "distribution/EnregistrementVente.h"

#include "core/Horloge.h"
#include "core/Station.h"
#include "data/Base.h"
#include "data/Transaction.h"
#include "distribution/ConnexionErp.h"
#include "distribution/ExportIDoc.h"
#include "distribution/LigneEmplacement.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

const QString ContexteVente = QStringLiteral("EnregistrerVente");

void journaliser(const Station& station, const QString& contexte, const QSqlError& erreur)
{
    station.journal().EnregistrerErreur(contexte, Base::numeroErreur(erreur), erreur.text());
}

} // namespace

EnregistrementVente::EnregistrementVente(Station& station)
    : m_station(station)
{
}

void EnregistrementVente::InitTypeMouvement()
{
    Base* base = m_station.base();
    if (!base)
        return;
    QSqlQuery q = base->executer(
        QStringLiteral("SELECT NoTypeMouvement FROM TypeMouvement WHERE TypeMouvementLibel LIKE ?"), { QStringLiteral("AUTOMATE") });
    if (!q.isActive()) {
        journaliser(m_station, QStringLiteral("InitTypeMouvement"), q.lastError());
        return;
    }
    if (q.next())
        m_typeMouvement = q.value(0).toInt();
}

bool EnregistrementVente::EnregistrerVente(const LigneEmplacement& article, int noMachine, int noEmpl)
{
    Base* base = m_station.base();
    if (!base) {
        m_station.journal().EcrireErreur(ContexteVente, QStringLiteral("base de données fermée"));
        return false;
    }
    const Parametres& p = m_station.parametres;
    const int qte = quantite(*base, article.Reference);
    int transfertOK = -1; // the ERP row was not attempted: the column keeps its default
    if (p.TransfertSAP && !p.CORVO && !p.VALDORIAN)
        transfertOK = EnregistrerVenteSAP(article.RefFournisseur, article.Designation, article.PrixAchatUnit, qte, noMachine);

    qint64 numVente = 0;
    if (!ecrireVente(*base, article, noMachine, noEmpl, qte, transfertOK, numVente)) {
        viderEmplacement(*base, noMachine, noEmpl);
        return false;
    }
    if (p.TransfertSAP && p.CORVO && m_exportIDoc) {
        m_exportIDoc->ExportToSapXML(QString::number(numVente), article.Designation, article.RefFournisseur,
            m_station.UtilisateurCourant.NomService, qte);
    }
    return true;
}

// Pieces per pack when stock is debited by packs; 1 otherwise, and when the
// article row or its pack size is missing.
int EnregistrementVente::quantite(Base& base, qint64 reference) const
{
    if (!m_station.parametres.DebitQteParPaquet)
        return 1;
    QSqlQuery q = base.executer(QStringLiteral("SELECT QteParPaket FROM ArticleEnStock WHERE Reference = ?"), { reference });
    if (!q.isActive()) {
        journaliser(m_station, ContexteVente, q.lastError());
        return 1;
    }
    if (!q.next()) {
        m_station.journal().EcrireErreur(ContexteVente, QStringLiteral("article %1 absent de ArticleEnStock").arg(reference));
        return 1;
    }
    const int parPaquet = q.value(0).toInt();
    return parPaquet > 0 ? parPaquet : 1;
}

bool EnregistrementVente::ecrireVente(Base& base, const LigneEmplacement& a, int noMachine, int noEmpl, int qte,
    int transfertOK, qint64& numVente) const
{
    const Utilisateur& u = m_station.UtilisateurCourant;
    Transaction transaction(base);
    if (!transaction.active()) {
        journaliser(m_station, ContexteVente, base.connexion().lastError());
        return false;
    }
    QSqlQuery q = base.executer(QStringLiteral("UPDATE EmplacementsMachine1 SET Reference = NULL WHERE NoMachine = ? AND NoEmpl = ?"),
        { noMachine, noEmpl });
    if (!q.isActive()) {
        journaliser(m_station, ContexteVente, q.lastError());
        return false;
    }
    QSqlError erreur;
    const QVariant identifiant = base.insererAvecIdentifiant(QStringLiteral("Ventes"),
        { QStringLiteral("LaDate"), QStringLiteral("Utilisateur"), QStringLiteral("Nom"), QStringLiteral("Prenom"),
            QStringLiteral("TypeMouvement"), QStringLiteral("Total") },
        { base.date(m_station.horloge().maintenant()), u.NoBadge, u.Nom, u.Prenom, m_typeMouvement, a.PrixAchatUnit },
        QStringLiteral("NumVente"), erreur);
    if (!identifiant.isValid()) {
        if (erreur.isValid())
            journaliser(m_station, ContexteVente, erreur);
        else
            m_station.journal().EcrireErreur(ContexteVente, QStringLiteral("numéro de vente illisible"));
        return false;
    }
    numVente = identifiant.toLongLong();

    QString colonnes = QStringLiteral("NumVente, Reference, Designation, Quantite, PrixAchatUnit, NomFamille, NoFamille, "
                                      "NomSite, NoSite, NomService, NoService, Profile, CodeFournisseur, Societe, Taille, "
                                      "RefFournisseur, NoMachine");
    QString marques = QStringLiteral("?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?");
    QVariantList valeurs { numVente, a.Reference, a.Designation, qte, a.PrixAchatUnit, a.NomFamille, a.Famille,
        u.NomSite, u.NoSite, u.NomService, u.NoService, u.Quota, a.CodeFournisseur, a.Societe, a.Taille,
        a.RefFournisseur, noMachine };
    if (transfertOK >= 0) {
        colonnes += QStringLiteral(", TransfertOK");
        marques += QStringLiteral(", ?");
        valeurs.append(transfertOK);
    }
    q = base.executer(QStringLiteral("INSERT INTO DetailVente (%1) VALUES (%2)").arg(colonnes, marques), valeurs);
    if (!q.isActive()) {
        journaliser(m_station, ContexteVente, q.lastError());
        return false;
    }
    if (!transaction.valider()) {
        journaliser(m_station, ContexteVente, base.connexion().lastError());
        return false;
    }
    return true;
}

void EnregistrementVente::viderEmplacement(Base& base, int noMachine, int noEmpl) const
{
    QSqlQuery q = base.executer(QStringLiteral("UPDATE EmplacementsMachine1 SET Reference = NULL WHERE NoMachine = ? AND NoEmpl = ?"),
        { noMachine, noEmpl });
    if (!q.isActive())
        journaliser(m_station, ContexteVente, q.lastError());
}

int EnregistrementVente::EnregistrerVenteSAP(const QString& refFournisseur, const QString& designation,
    double prixAchatUnit, int quantite, int noMachine) const
{
    const QString contexte = QStringLiteral("EnregistrerVenteSAP");
    ConnexionErp erp(m_station);
    if (!erp.ouvrir()) {
        m_station.journal().EcrireErreur(contexte, erp.erreur());
        return 0;
    }
    const Utilisateur& u = m_station.UtilisateurCourant;
    QSqlQuery q(erp.connexion());
    const bool prepare = q.prepare(QStringLiteral("INSERT INTO misc.EPI_SortieStock (DATESORTIE, NoMatriculeSalarie, NomSalarie, PrenomSalarie, "
                             "ReferenceArticle, DesignationArticle, PrixAchat, Quantite, CentreCout, MAGASIN) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    if (!prepare) {
        journaliser(m_station, contexte, q.lastError());
        return 0;
    }
    for (const QVariant& v : QVariantList { m_station.horloge().maintenant(), matriculeErp(u.MatriculeSalarie), u.Nom,
             u.Prenom, refFournisseur, designation, prixAchatUnit, quantite, u.NomSite, magasin(noMachine) })
        q.addBindValue(v);
    if (!q.exec()) {
        journaliser(m_station, contexte, q.lastError());
        return 0;
    }
    return 1;
}

QString EnregistrementVente::matriculeErp(const QString& matricule)
{
    const QString chiffres = matricule.trimmed();
    bool nombre = false;
    const qulonglong valeur = chiffres.toULongLong(&nombre);
    if (!nombre)
        return matricule;
    return QStringLiteral("%1").arg(valeur, 8, 10, QLatin1Char('0'));
}

QString EnregistrementVente::magasin(int noMachine)
{
    return (noMachine == 1 || noMachine == 2) ? QStringLiteral("CST") : QStringLiteral("CS");
}
