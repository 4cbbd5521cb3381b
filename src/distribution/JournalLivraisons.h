#pragma once

#include "core/Utilisateur.h"
#include "distribution/LigneEmplacement.h"

#include <QDateTime>
#include <QList>
#include <QString>

// The station's own durable record of deliveries whose sale is not yet in
// the database: an SQLite file in the station folder, committed to disk
// before the function returns. A delivery is written here before anything
// moves ("armed"), marked delivered once the article has left, and removed
// once its sale is in the database. A delivery the database could not take
// stays here and is replayed later; its unique id, stored with the sale,
// makes a replay that a crash interrupted safe to run again.
class JournalLivraisons
{
public:
    static constexpr const char* NomFichier = "livraisons.db";

    enum Etat
    {
        Armee = 0, // the drive may have started; nothing known yet
        Livree = 1, // the article left the cabinet: the sale is owed
        Abandonnee = 2, // nothing left: the slot it took is owed back
        // Delivered, but its sale kept failing with the database answering:
        // set aside so that it blocks no other (see remettreEcartees).
        Ecartee = 3,
    };

    // What decides, after a crash, whether an armed delivery happened.
    enum Preuve
    {
        AucunePreuve = 0, // dropped: nothing says the article left
        PortePreuve = 1, // the hatch handshake porte.ini says OUI
        // The station was about to unlock the locker: the unlock is the
        // point of no return, a crash after it must not abandon the delivery.
        OuverturePreuve = 2,
    };

    // TransfertOK of the sale line: the ERP row not attempted (the column
    // keeps its default), not yet attempted, or being written (a crash may
    // have left it written: look for it before writing it again).
    static constexpr int SansTransfert = -1;
    static constexpr int TransfertAFaire = -2;
    static constexpr int TransfertEnCours = -3;

    struct Livraison
    {
        QString id;
        int etat = Armee;
        int preuve = AucunePreuve;
        int noMachine = 0;
        int noEmpl = 0;
        QDateTime date;
        int typeMouvement = 0;
        int transfertOK = SansTransfert;
        bool idoc = false;
        int essais = 0; // replays of its sale the database refused
        Utilisateur utilisateur;
        LigneEmplacement article;
    };

    // Opens (creates) the file of the station folder `dossier`; deliveries
    // armed by a process that died are settled: delivered when their proof
    // says so (`porteOuverte`, an unlock ordered), abandoned otherwise (the
    // replay still finds a delivery handed to an extension station owed).
    // Deliveries set aside are tried again.
    JournalLivraisons(const QString& dossier, bool porteOuverte);
    ~JournalLivraisons();
    JournalLivraisons(const JournalLivraisons&) = delete;
    JournalLivraisons& operator=(const JournalLivraisons&) = delete;

    bool ouvert() const;
    QString erreur() const { return m_erreur; }

    // Writes `livraison` with a new unique id (returned); empty on failure.
    QString armer(Livraison livraison);
    bool marquerLivree(const QString& id);
    bool marquerAbandonnee(const QString& id);
    bool marquerEcartee(const QString& id);
    // The deliveries set aside, delivered again with their count reset.
    bool remettreEcartees();
    bool fixerPreuve(const QString& id, int preuve);
    // One more refused replay of the sale of `id`; the count, -1 on failure.
    int compterEssai(const QString& id);
    bool fixerTransfert(const QString& id, int transfertOK);
    bool retirer(const QString& id);

    // Delivered ones, oldest first.
    QList<Livraison> livrees() const { return parEtat(Livree); }
    QList<Livraison> abandonnees() const { return parEtat(Abandonnee); }
    QList<Livraison> ecartees() const { return parEtat(Ecartee); }
    bool contient(const QString& id) const;
    // A slot named by a delivery still held here (its article may be gone).
    bool emplacementRetenu(int noMachine, int noEmpl) const;
    bool vide() const { return m_emplacements.isEmpty(); }

private:
    bool executer(const QString& sql, const QVariantList& valeurs);
    bool ajouterEssais();
    void reglerArmees(bool porteOuverte);
    QList<Livraison> parEtat(int etat) const;
    void chargerEmplacements();

    QString m_connexion;
    QString m_erreur;
    QList<QPair<int, int>> m_emplacements;
};
