/* C ABI of the parallel-port library libinpout.so: one output call. Shared
 * by the station, the Linux driver (ppdev) and the simulator. */
#ifndef VOVIZUDE_ABI_INPOUT_H
#define VOVIZUDE_ABI_INPOUT_H

#include <stdint.h>

#define INPOUT_API __attribute__((visibility("default")))

/* Raised whenever an entry point changes; the station refuses a library
 * built for another version instead of calling it with stale signatures. */
#define INPOUT_ABI_VERSION 1

#ifdef __cplusplus
extern "C" {
#endif

/* The INPOUT_ABI_VERSION the library was built with. */
INPOUT_API int32_t vovizude_version_abi(void);

/* Writes one byte to an I/O port of the PC's first parallel port:
 * 888 (0x378) is the data register, 890 (0x37A) the control register. */
INPOUT_API void Out32(int16_t port, int16_t valeur);

#ifdef __cplusplus
}
#endif

#endif
