#pragma once

#include <QString>

// The ERP jobs run by hand from a shell (vovizude --dossier DIR --exporter,
// --importer FILE, --importer-erp, --renvoyer-idoc, --etat-nuit), so that an integrator
// can set a site up and check it: the station folder's settings and
// database, progress on the terminal (lines done / total), the exit code 0
// on success. Errors also go to the station's error log as at night.
namespace CommandesErp {

enum class Commande
{
    Exporter,
    ImporterClasseur,
    ImporterErp,
    RenvoyerIDoc,
    // Prints the record of the daily jobs.
    EtatNuit,
};

int executer(const QString& dossier, Commande commande, const QString& fichier = {});

} // namespace CommandesErp
