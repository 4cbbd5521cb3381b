/*
 * Keeps two process-wide settings in file-local statics: the library folder override and whether
 * replaceable folders are accepted. cheminModifiable climbs from a path to / with lstat and stops
 * at the first entry that is not root's or is writable by group or others.
 */
#include "peripherals/ProvenanceBibliotheques.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

QString& dossierProcessus()
{
    // A function-local static, built on first use.
    static QString dossier;
    return dossier;
}

bool g_modifiablesAcceptes = false;

} // namespace

void ProvenanceBibliotheques::definirDossier(const QString& dossier)
{
    dossierProcessus() = dossier;
}

QString ProvenanceBibliotheques::dossier(const QString& dossierStation)
{
    // An empty override means each station's own folder.
    return dossierProcessus().isEmpty() ? dossierStation : dossierProcessus();
}

void ProvenanceBibliotheques::accepterDossiersModifiables(bool accepter)
{
    g_modifiablesAcceptes = accepter;
}

bool ProvenanceBibliotheques::dossiersModifiablesAcceptes()
{
    return g_modifiablesAcceptes;
}

QString ProvenanceBibliotheques::cheminModifiable(const QString& chemin)
{
    QString courant = QFileInfo(chemin).absoluteFilePath();
    for (;;) {
        struct stat etat
        {
        };
        // lstat does not follow links, so a link is judged by its own owner. A path that cannot be
        // examined is returned as modifiable.
        if (::lstat(QFile::encodeName(courant).constData(), &etat) != 0 || etat.st_uid != 0)
            return courant;
        // Others may write in a sticky folder but not replace root's entries.
        const bool collant = S_ISDIR(etat.st_mode) && (etat.st_mode & S_ISVTX);
        if ((etat.st_mode & (S_IWGRP | S_IWOTH)) && !collant)
            return courant;
        // Reaching / with every level owned by root and protected gives the empty result.
        if (courant == QLatin1String("/"))
            return {};
        // QFileInfo::path() is the parent folder, one level up.
        courant = QFileInfo(courant).path();
    }
}
