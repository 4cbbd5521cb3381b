/* C ABI of the 64-line digital I/O card library libarcpci.so (PCI-IB40).
 * Shared by the station, which loads it with dlopen, and by the simulator.
 * Every card operation returns -1 on success; any other value is an error
 * code of the library, which the station shows and never interprets.
 * Output lines are written 0 to activate and 1 to release. */
#ifndef VOVIZUDE_ABI_ARCPCI_H
#define VOVIZUDE_ABI_ARCPCI_H

#include <stdint.h>

#define ARCPCI_ABI_VERSION 1
#define ARCPCI_API __attribute__((visibility("default")))
#define ARCPCI_SUCCES (-1)

#ifdef __cplusplus
extern "C" {
#endif

ARCPCI_API int32_t vovizude_version_abi(void);

ARCPCI_API int32_t PciIB40_Init(int32_t carte);
/* One group of eight output lines (0 to 4 cover lines 0 to 39) at once. */
ARCPCI_API int32_t PciIB40_DigGroupWrite(int32_t carte, int32_t groupe, int32_t valeur);
/* activer: 1 drives the outputs, 0 leaves them floating. */
ARCPCI_API int32_t PciIB40_OutputsEnable(int32_t carte, int32_t activer);
/* ligne: 0 to 63; valeur: 0 or 1. */
ARCPCI_API int32_t PciIB40_DigBitWrite(int32_t carte, int32_t ligne, int32_t valeur);
ARCPCI_API int32_t PciIB40_DigBitRead(int32_t carte, int32_t ligne, int32_t* valeur);

#ifdef __cplusplus
}
#endif

#endif
