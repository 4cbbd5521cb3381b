// A parallel-port library with the right entry point but the wrong ABI
// version (VERSION_ABI), or none when VERSION_ABI is not defined. Out32
// aborts: the station must refuse the library before calling anything.

#include "peripherals/abi/inpout.h"

#include <cstdlib>

#ifdef VERSION_ABI
extern "C" int32_t vovizude_version_abi(void)
{
    return VERSION_ABI;
}
#endif

extern "C" void Out32(int16_t, int16_t)
{
    std::abort();
}
