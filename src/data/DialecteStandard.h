#pragma once

#include "data/Dialecte.h"

// What the engines without stored procedures (SQLite, PostgreSQL) write
// alike: the procedures' queries whose SQL is portable, the DDL built from
// the engine's way of naming an object and typing a column, and the
// statements of the schema no engine spells its own way. Each engine keeps
// only its own texts.
class DialecteStandard : public Dialecte
{
public:
    RequeteSql BadgeIndentifie(const QString& badge) const override;
    RequeteSql SelectionQuotaConsoParBadge(const QDateTime& debut, const QDateTime& fin, const QString& badge,
        qint64 cle, bool parFamille) const override;
    RequeteSql SelectionQuotaArticleStock(int profil) const override;

    bool proceduresStockees() const override { return false; }

    // GrUtilisateur here; the stock views are the engine's (corpsVueMoteur).
    QString corpsVue(const QString& nom) const override;
    QString texteCreationVue(const QString& nom, const QString& corps) const override;
    QString texteProcedure(const QString& nom) const override;
    QString texteSuppression(TypeObjet type, const QString& nom) const override;
    // Empty for a type the engine has no column type for (typeColonne).
    QString texteAjoutColonne(const QString& table, const QString& colonne, const QString& type,
        int longueur) const override;

protected:
    // The user's columns and the joins of BadgeIndentifie and GrUtilisateur, from FROM on.
    static const QString ColonnesUtilisateur;
    // The columns SelectionProduit returns, in order.
    static const QString ColonnesProduit;
    // The columns EtatCA writes into CA after the month's name, with the
    // tables and the window, the dates bound.
    static const QString ColonnesEtatCA;

    // A table, view or column name as this engine's statements write it.
    virtual QString nomSql(const QString& nom) const = 0;
    // This engine's column type for a server type name ("nvarchar", "int",
    // "smalldatetime", ...); empty when there is none.
    virtual QString typeColonne(const QString& type) const = 0;
    // The body (" AS SELECT ...") of the views whose SQL is the engine's own.
    virtual QString corpsVueMoteur(const QString& nom) const = 0;

    // "INSERT INTO table (colonnes) VALUES (?, ...)", names as nomSql writes them.
    QString texteInsertion(const QString& table, const QStringList& colonnes) const;
    // The views of a new database, created last.
    QStringList vuesDuSchema() const;
};
