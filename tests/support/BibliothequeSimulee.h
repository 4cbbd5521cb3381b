#pragma once

#include <QString>

class DossierStation;

// Puts a simulator library of the build ($VOVIZUDE_BIN) into a station
// folder, where an installation keeps its device libraries; the simulator
// then keeps its files in that folder. A copy, not a link: the dynamic
// loader takes two paths to one file for one library already loaded, and
// the simulator of a second station folder would write into the first.
// False when the build has none.
bool installerBibliothequeSimulee(const DossierStation& dossier, const QString& nomFichier);

// Puts a faulty device library built for the tests (tests/bibliotheques:
// "libinpout_sans_version.so", ...) into a station folder under the name
// `nomFichier`. False when the build has none.
bool installerBibliothequeDeTest(const DossierStation& dossier, const QString& nomSource, const QString& nomFichier);
