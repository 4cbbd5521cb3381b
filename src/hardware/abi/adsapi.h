/* C ABI of the digital I/O driver library libadsapi.so (USB-4761 relay and
 * digital I/O module). Shared by the station and the simulator. Every call
 * returns 0 on success, an error code of the driver otherwise. */
#ifndef VOVIZUDE_ABI_ADSAPI_H
#define VOVIZUDE_ABI_ADSAPI_H

#include <stdint.h>

#define ADSAPI_API __attribute__((visibility("default")))

/* Raised whenever an entry point changes; the station refuses a library
 * built for another version instead of calling it with stale signatures. */
#define ADSAPI_ABI_VERSION 1

#ifdef __cplusplus
extern "C" {
#endif

/* The ADSAPI_ABI_VERSION the library was built with. */
ADSAPI_API int32_t vovizude_version_abi(void);

/* One installed device, 56 bytes. */
typedef struct AdsPeripherique
{
    int32_t numero; /* device number to open */
    char nom[50]; /* zero-padded, not always zero-terminated */
    int16_t sousPeripheriques;
} AdsPeripherique;

ADSAPI_API int32_t DRV_DeviceGetNumOfList(int16_t* nombre);
/* Fills at most `maximum` entries; `lues` receives how many. */
ADSAPI_API int32_t DRV_DeviceGetList(AdsPeripherique* liste, int16_t maximum, int16_t* lues);
/* `poignee` receives a non-zero handle. */
ADSAPI_API int32_t DRV_DeviceOpen(int32_t numero, int32_t* poignee);
/* Releases the handle and sets it to 0. */
ADSAPI_API int32_t DRV_DeviceClose(int32_t* poignee);
/* Copies the property into `valeur`; `longueur` gives the buffer size and
 * receives the length written. */
ADSAPI_API int32_t DRV_DeviceGetProperty(int32_t poignee, int32_t propriete, void* valeur, uint32_t* longueur);
/* Current state of `nombre` digital output ports from `premier`, one byte each. */
ADSAPI_API int32_t AdxDioGetCurrentDoPortsState(int32_t poignee, uint32_t premier, uint32_t nombre, uint8_t* octets);
ADSAPI_API int32_t AdxDioWriteDoPorts(int32_t poignee, uint32_t premier, uint32_t nombre, const uint8_t* octets);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
static_assert(sizeof(AdsPeripherique) == 56, "device list entry of the driver");
#endif

#endif
