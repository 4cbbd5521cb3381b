/* C ABI of the automaton library libgrafcet.so (drum and controller
 * cabinets). Shared by the station, which loads it with dlopen, and by the
 * simulator. Every entry point returns 0 on success; any other value is an
 * error code of the library, which the station logs and never interprets. */
#ifndef VOVIZUDE_ABI_GRAFCET_H
#define VOVIZUDE_ABI_GRAFCET_H

#include <stdint.h>

#define GRAFCET_API __attribute__((visibility("default")))

/* Raised whenever an entry point changes; the station refuses a library
 * built for another version instead of calling it with stale signatures. */
#define GRAFCET_ABI_VERSION 1

#ifdef __cplusplus
extern "C" {
#endif

/* The GRAFCET_ABI_VERSION the library was built with. */
GRAFCET_API int32_t vovizude_version_abi(void);

/* mode: 30 for a controller cabinet (SPS), 0 for a drum cabinet. */
GRAFCET_API int32_t init_grafcet(int32_t mode);
GRAFCET_API int32_t close_grafcet(void);

/* Drum cabinet. */
GRAFCET_API int32_t InitMoteur(void);
GRAFCET_API int32_t InitMoteurSlave(int32_t machine, int32_t type);
GRAFCET_API int32_t MiseEnPlaceTambour(int32_t machine, int32_t emplacement, int32_t type);
GRAFCET_API int32_t SortieArticle(int32_t machine, int32_t emplacement, int32_t type);
GRAFCET_API int32_t VerifPorteFerme(void);
/* The drum's current column, 0 when it is not known. */
GRAFCET_API int32_t lecPosColonneDEBES(void);

/* Controller cabinet. */
GRAFCET_API int32_t InitMotor(void);
GRAFCET_API int32_t DrumPosition(int32_t machine, int32_t emplacement, int32_t type);
GRAFCET_API int32_t OpenDoor(int32_t machine, int32_t emplacement, int32_t type);
GRAFCET_API int32_t CloseDoor(int32_t machine, int32_t emplacement, int32_t type);
GRAFCET_API int32_t CheckDoor(void);

/* Auxiliary output (reader supply): 0 or 1. */
GRAFCET_API int32_t raz_tpv(int32_t valeur);

#ifdef __cplusplus
}
#endif

#endif
