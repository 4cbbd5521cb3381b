#pragma once

#include <QString>

// Where the process takes its device libraries from, and which it trusts.
// A library runs with the station's rights, so an installed station loads
// one only when no account but root can replace it: the file and every
// folder above it must be root's and writable by no group or other account
// (a sticky folder such as /tmp keeps root's entries in it). The program
// sets both at start; a demo or a test, whose folder belongs to whoever runs
// it, lifts the check for its process.
class ProvenanceBibliotheques
{
public:
    // The folder of the device libraries; empty (the default): each
    // station's own folder.
    static void definirDossier(const QString& dossier);
    static QString dossier(const QString& dossierStation);

    // Whether a library some other account than root could replace is
    // loaded all the same. Off unless set.
    static void accepterDossiersModifiables(bool accepter);
    static bool dossiersModifiablesAcceptes();

    // The first path, from `chemin` up to /, that an account other than
    // root could change; empty when there is none.
    static QString cheminModifiable(const QString& chemin);
};
