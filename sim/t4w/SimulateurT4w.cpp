// Simulated 125 kHz tag reader behind the C ABI of libt4w.so.
//
// Files of the station folder (see FichiersStation.h for how it is found):
//  - t4w.log         every call, its arguments and its result, appended;
//  - lecteurs.ini    [Tag125] Donnees=32 hexadecimal digits: the 16 data
//                    bytes of the tag in the field; empty or absent for an
//                    empty field, which reads as 16 bytes 0 (a text the
//                    station does not take for a tag); a panel or a test
//                    writes it;
//  - simulateur.ini  [Echecs] / [EchecsUneFois] Entry=code  as for the
//                    automaton simulator (T4Init, T4SelectTagPW, ...).

#include "FichiersStation.h"
#include "peripherals/abi/t4w.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

using namespace simulateur;

const char* const Journal = "t4w.log";
constexpr int32_t ErreurNonInitialise = 1;
constexpr int32_t ErreurParametre = 2;
constexpr int32_t ErreurMotDePasse = 3;
constexpr int OctetsBloc = 4;
constexpr int OctetsDonnees = 16;

bool g_initialise = false;
bool g_selectionne = false;

int valeurHexa(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The tag's 16 bytes; zeros for an empty field or a malformed text.
void donneesTag(uint8_t* octets)
{
    std::memset(octets, 0, OctetsDonnees);
    const std::string texte = lireIni(cheminStation("lecteurs.ini"), "Tag125", "Donnees", "");
    if (texte.size() != 2 * OctetsDonnees)
        return;
    for (int i = 0; i < OctetsDonnees; ++i) {
        const int fort = valeurHexa(texte[2 * i]);
        const int faible = valeurHexa(texte[2 * i + 1]);
        if (fort < 0 || faible < 0) {
            std::memset(octets, 0, OctetsDonnees);
            return;
        }
        octets[i] = static_cast<uint8_t>(fort * 16 + faible);
    }
}

// A tag whose password is set in lecteurs.ini ([Tag125] MotDePasse, 8
// upper-case hexadecimal digits) is selected only with that password.
bool motDePasseAccepte(const uint8_t* motDePasse)
{
    const std::string attendu = lireIni(cheminStation("lecteurs.ini"), "Tag125", "MotDePasse", "");
    if (attendu.empty())
        return true;
    char donne[9];
    std::snprintf(donne, sizeof donne, "%02X%02X%02X%02X", motDePasse[0], motDePasse[1], motDePasse[2], motDePasse[3]);
    return attendu == donne;
}

} // namespace

extern "C" {

T4W_API int32_t vovizude_version_abi(void)
{
    return T4W_ABI_VERSION;
}

int32_t T4Init(const char* port)
{
    journaliser(Journal, std::string("T4Init port ") + (port ? port : "(null)"));
    return executerJournalise(Journal, "T4Init", {}, [=] {
        if (!port || std::strncmp(port, "COM", 3) != 0)
            return ErreurParametre;
        g_initialise = true;
        return 0;
    });
}

int32_t T4ConfigurationReset(void)
{
    return executerJournalise(Journal, "T4ConfigurationReset", {}, [] { return g_initialise ? 0 : ErreurNonInitialise; });
}

int32_t T4SetTagDriver(uint8_t pilote)
{
    return executerJournalise(Journal, "T4SetTagDriver", { pilote }, [] { return g_initialise ? 0 : ErreurNonInitialise; });
}

int32_t T4SelectTagPW(const uint8_t* motDePasse, uint8_t* tampon1, uint8_t* tampon2)
{
    return executerJournalise(Journal, "T4SelectTagPW", {}, [=] {
        if (!g_initialise)
            return ErreurNonInitialise;
        if (!motDePasse || !tampon1 || !tampon2)
            return ErreurParametre;
        if (!motDePasseAccepte(motDePasse))
            return ErreurMotDePasse;
        std::memset(tampon1, 0, T4W_TAILLE_TAMPON);
        std::memset(tampon2, 0, T4W_TAILLE_TAMPON);
        g_selectionne = true;
        return 0;
    });
}

int32_t T4ReadData(int32_t bloc, int32_t nombre, uint8_t* tampon)
{
    return executerJournalise(Journal, "T4ReadData", { bloc, nombre }, [=] {
        if (!g_initialise || !g_selectionne)
            return ErreurNonInitialise;
        if (!tampon || bloc < 0 || nombre < 0 || (bloc + nombre) * OctetsBloc > OctetsDonnees)
            return ErreurParametre;
        uint8_t donnees[OctetsDonnees];
        donneesTag(donnees);
        std::memset(tampon, 0, T4W_TAILLE_TAMPON);
        std::memcpy(tampon, donnees + bloc * OctetsBloc, static_cast<size_t>(nombre * OctetsBloc));
        return 0;
    });
}

void T4DeInit(void)
{
    journaliser(Journal, appel("T4DeInit", {}, 0));
    g_initialise = false;
    g_selectionne = false;
}

} // extern "C"
