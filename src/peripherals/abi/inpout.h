/* C ABI of the parallel-port library libinpout.so: one output call. Shared
 * by the station, the Linux driver (ppdev) and the simulator. */
#ifndef VOVIZUDE_ABI_INPOUT_H
#define VOVIZUDE_ABI_INPOUT_H

#include <stdint.h>

#define INPOUT_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* Writes one byte to an I/O port of the PC's first parallel port:
 * 888 (0x378) is the data register, 890 (0x37A) the control register. */
INPOUT_API void Out32(int16_t port, int16_t valeur);

#ifdef __cplusplus
}
#endif

#endif
