/* C ABI of the contactless reader library libacr120.so. Shared by the
 * station, which loads it with dlopen from the station folder, and by the
 * simulator. Negative results are the error codes of the library (the
 * station has a text for each). */
#ifndef VOVIZUDE_ABI_ACR120_H
#define VOVIZUDE_ABI_ACR120_H

#include <stdint.h>

#define ACR120_ABI_VERSION 1
#define ACR120_API __attribute__((visibility("default")))

/* Reader ports 0 to 7. */
#define ACR120_PORTS 8
/* A listing holds at most ACR120_MAX_TAGS tags of at most
 * ACR120_OCTETS_PAR_TAG serial bytes; tag i's bytes start at
 * i * ACR120_OCTETS_PAR_TAG. The caller's tables are at least as large as
 * these sizes. */
#define ACR120_MAX_TAGS 45
#define ACR120_OCTETS_PAR_TAG 10
#define ACR120_TAILLE_LONGUEURS 51
#define ACR120_TAILLE_NUMEROS 451

#ifdef __cplusplus
extern "C" {
#endif

/* ACR120_ABI_VERSION of the library. */
ACR120_API int32_t vovizude_version_abi(void);

/* Opens the reader on `port` (0 to 7): a handle >= 0, or an error code. */
ACR120_API int16_t ACR120_Open(int16_t port);
ACR120_API int16_t ACR120_Close(int16_t poignee);
/* Lists the tags in the field: `nombre` receives their count, `longueurs[i]`
 * the length of tag i's serial number, `numeros` the serial bytes. A result
 * >= 0 means the tables are valid. */
ACR120_API int16_t ACR120_ListTags(int16_t poignee, uint8_t* nombre, uint8_t* longueurs, uint8_t* numeros);

#ifdef __cplusplus
}
#endif

#endif
