#pragma once

#include <QString>

// A device library of ours (libgrafcet.so, libinpout.so, ...) loaded at run
// time from the folder the program names (ProvenanceBibliotheques), else
// from the station folder, and only from a place root alone can change
// unless the process lifted that check. The real driver and its simulator share one C ABI, so the
// station cannot tell them apart. Each library exports the version of its
// ABI (vovizude_version_abi); one built for another version is refused at
// loading, before any of its entry points is called with a stale signature.
class BibliothequePlateforme
{
public:
    // `nomFichier` is the file name alone ("libgrafcet.so"); `versionAbi`
    // the <NAME>_ABI_VERSION of its header.
    BibliothequePlateforme(const QString& dossierStation, const QString& nomFichier, int versionAbi);
    ~BibliothequePlateforme();

    BibliothequePlateforme(const BibliothequePlateforme&) = delete;
    BibliothequePlateforme& operator=(const BibliothequePlateforme&) = delete;

    // Loads the library; false with erreur() set when it is missing, could be
    // replaced by an account other than root, cannot be loaded, or exports
    // no ABI version or another one (it is then unloaded). Loading twice is harmless.
    bool charger();
    bool estChargee() const { return m_poignee != nullptr; }

    // Resolves an extern "C" entry point into `fonction`; false with
    // erreur() set (library, symbol, loader text) when it is missing.
    template<typename Fonction>
    bool resoudre(const char* symbole, Fonction& fonction)
    {
        fonction = reinterpret_cast<Fonction>(adresse(symbole));
        return fonction != nullptr;
    }

    void decharger();

    QString chemin() const { return m_chemin; }
    // What went wrong last, in one line fit for the error log.
    QString erreur() const { return m_erreur; }

private:
    void* adresse(const char* symbole);
    bool verifierVersion();

    QString m_chemin;
    int m_versionAbi;
    void* m_poignee = nullptr;
    QString m_erreur;
};
