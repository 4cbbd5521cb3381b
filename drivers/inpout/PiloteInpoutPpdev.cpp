// libinpout.so for a real parallel port on Linux, through ppdev.
//
// The station writes the PC's port registers by address: 888 (0x378) is the
// data register, 890 (0x37A) the control register of the first parallel
// port. ppdev reaches the same registers without I/O privileges: the port
// /dev/parport0 (or $VOVIZUDE_PARPORT) is opened and claimed at the first
// write and kept for the life of the process; PPWDATA writes the data
// register, PPWCONTROL the control lines (bit values of the register).
// Writes to other addresses are ignored. Errors go to standard error once;
// the call has no result to report them through.

#include "peripherals/abi/inpout.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

constexpr int RegistreDonnees = 888;
constexpr int RegistreControle = 890;

int g_descripteur = -1;
bool g_erreurSignalee = false;

void signaler(const char* action, const char* peripherique)
{
    if (g_erreurSignalee)
        return;
    g_erreurSignalee = true;
    std::fprintf(stderr, "libinpout: %s %s: %s\n", action, peripherique, std::strerror(errno));
}

int port()
{
    if (g_descripteur >= 0)
        return g_descripteur;
    const char* choisi = std::getenv("VOVIZUDE_PARPORT");
    const char* peripherique = (choisi && *choisi) ? choisi : "/dev/parport0";
    const int descripteur = open(peripherique, O_RDWR | O_CLOEXEC);
    if (descripteur < 0) {
        signaler("ouverture de", peripherique);
        return -1;
    }
    if (ioctl(descripteur, PPCLAIM) < 0) {
        signaler("réservation de", peripherique);
        close(descripteur);
        return -1;
    }
    g_descripteur = descripteur;
    return g_descripteur;
}

} // namespace

extern "C" int32_t vovizude_version_abi(void)
{
    return INPOUT_ABI_VERSION;
}

extern "C" void Out32(int16_t adresse, int16_t valeur)
{
    unsigned char octet = static_cast<unsigned char>(valeur & 0xFF);
    const int numero = static_cast<uint16_t>(adresse);
    if (numero != RegistreDonnees && numero != RegistreControle)
        return;
    const int descripteur = port();
    if (descripteur < 0)
        return;
    const unsigned long requete = numero == RegistreDonnees ? PPWDATA : PPWCONTROL;
    if (ioctl(descripteur, requete, &octet) < 0)
        signaler("écriture sur", "le port parallèle");
}
