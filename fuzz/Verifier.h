#pragma once

#include <cstdio>
#include <cstdlib>

// A property of a parser's result that must hold for every input: stops
// the run at once (a crash the driver and libFuzzer both report).
#define VERIFIER(condition)                                                                       \
    do {                                                                                          \
        if (!(condition)) {                                                                       \
            std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                         \
        }                                                                                         \
    } while (false)
