/*
 * Loads one device library from the station's library folder, then checks it. The file must exist,
 * and its resolved path must not be modifiable by other accounts unless that option is accepted.
 * It must load with all symbols resolved, and its version function must return the expected value.
 * Every failure leaves a message in m_erreur. adresse then looks up entry points, and decharger or
 * the destructor closes the handle.
 */
#include "peripherals/BibliothequePlateforme.h"

#include "peripherals/ProvenanceBibliotheques.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

#include <cstdint>

namespace {

// The exported function that reports the library's interface version; if it is absent, the library
// is rejected.
const char* const SymboleVersion = "vovizude_version_abi";

QString texteDlerror()
{
    const char* texte = dlerror();
    // dlerror returns null when no error is pending, which gives an empty message.
    return texte ? QString::fromLocal8Bit(texte) : QString();
}

} // namespace

BibliothequePlateforme::BibliothequePlateforme(const QString& dossierStation, const QString& nomFichier, int versionAbi)
    : m_chemin(QDir(ProvenanceBibliotheques::dossier(dossierStation)).filePath(nomFichier))
    , m_versionAbi(versionAbi)
{
}

BibliothequePlateforme::~BibliothequePlateforme()
{
    decharger();
}

bool BibliothequePlateforme::charger()
{
    // Loading twice is harmless: an open handle is kept.
    if (m_poignee)
        return true;
    // A path with a slash keeps dlopen from searching the system folders:
    // only the copy of the library folder may stand in for the device.
    if (!QFileInfo::exists(m_chemin)) {
        m_erreur = QStringLiteral("Bibliothèque absente: %1").arg(m_chemin);
        return false;
    }
    // The path judged is the one loaded: no link can be swapped in between.
    const QString reel = QFileInfo(m_chemin).canonicalFilePath();
    if (!ProvenanceBibliotheques::dossiersModifiablesAcceptes()) {
        if (const QString modifiable = ProvenanceBibliotheques::cheminModifiable(reel); !modifiable.isEmpty()) {
            m_erreur = QStringLiteral("Bibliothèque refusée: %1 (%2) peut être modifié par un autre compte que root; "
                                      "placez-la dans un dossier de root (option --bibliotheques)")
                           .arg(modifiable, m_chemin);
            return false;
        }
    }
    // Clearing any older message first makes texteDlerror report this dlopen's failure.
    dlerror();
    // RTLD_NOW resolves every symbol at once, so an incomplete library fails here. RTLD_LOCAL
    // keeps its symbols from resolving those of libraries loaded later.
    m_poignee = dlopen(QFile::encodeName(reel).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!m_poignee) {
        m_erreur = QStringLiteral("Chargement impossible de %1: %2").arg(m_chemin, texteDlerror());
        return false;
    }
    if (!verifierVersion()) {
        // Closing on a version mismatch nulls the handle, so a later charger tries again and
        // adresse refuses.
        decharger();
        return false;
    }
    m_erreur.clear();
    return true;
}

bool BibliothequePlateforme::verifierVersion()
{
    dlerror();
    const auto version = reinterpret_cast<int32_t (*)()>(dlsym(m_poignee, SymboleVersion));
    if (!version) {
        m_erreur = QStringLiteral("Version d'interface absente de %1 (%2), attendue %3: bibliothèque refusée")
                       .arg(m_chemin, QLatin1String(SymboleVersion))
                       .arg(m_versionAbi);
        return false;
    }
    const int32_t trouvee = version();
    if (trouvee != m_versionAbi) {
        m_erreur = QStringLiteral("Version d'interface %1 de %2, attendue %3: bibliothèque refusée")
                       .arg(trouvee)
                       .arg(m_chemin)
                       .arg(m_versionAbi);
        return false;
    }
    return true;
}

void* BibliothequePlateforme::adresse(const char* symbole)
{
    if (!m_poignee) {
        m_erreur = QStringLiteral("Bibliothèque non chargée: %1 (point d'entrée %2)")
                       .arg(m_chemin, QLatin1String(symbole));
        return nullptr;
    }
    dlerror();
    void* resultat = dlsym(m_poignee, symbole);
    if (!resultat) {
        m_erreur = QStringLiteral("Point d'entrée %1 absent de %2: %3")
                       .arg(QLatin1String(symbole), m_chemin, texteDlerror());
    }
    return resultat;
}

void BibliothequePlateforme::decharger()
{
    if (!m_poignee)
        return;
    dlclose(m_poignee);
    // Nulling the handle makes a second call, and the destructor after an explicit call, do
    // nothing.
    m_poignee = nullptr;
}
