/* C ABI of the 125 kHz tag reader library libt4w.so. Shared by the station,
 * which loads it with dlopen from the station folder, and by the simulator.
 * Every call returns 0 on success; any other value is an error code of the
 * library, which the station never interprets. */
#ifndef VOVIZUDE_ABI_T4W_H
#define VOVIZUDE_ABI_T4W_H

#include <stdint.h>

#define T4W_ABI_VERSION 1
#define T4W_API __attribute__((visibility("default")))

/* Size of every buffer the library fills: 16 data bytes and one spare. */
#define T4W_TAILLE_TAMPON 17

#ifdef __cplusplus
extern "C" {
#endif

/* T4W_ABI_VERSION of the library. */
T4W_API int32_t vovizude_version_abi(void);

/* port: "COM" + port number + ":", e.g. "COM3:". */
T4W_API int32_t T4Init(const char* port);
T4W_API int32_t T4ConfigurationReset(void);
/* The tag family the reader talks to (16 for the station's tags). */
T4W_API int32_t T4SetTagDriver(uint8_t pilote);
/* Selects the tag in the field with its 4-byte password; 0 once a tag is
 * selected. Both buffers receive T4W_TAILLE_TAMPON bytes. */
T4W_API int32_t T4SelectTagPW(const uint8_t* motDePasse, uint8_t* tampon1, uint8_t* tampon2);
/* Reads `nombre` 4-byte blocks from block `bloc` of the selected tag into
 * `tampon` (T4W_TAILLE_TAMPON bytes); 0 when it holds the data. */
T4W_API int32_t T4ReadData(int32_t bloc, int32_t nombre, uint8_t* tampon);
T4W_API void T4DeInit(void);

#ifdef __cplusplus
}
#endif

#endif
