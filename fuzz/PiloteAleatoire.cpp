// Feeds a fuzz target (the libFuzzer entry point LLVMFuzzerTestOneInput)
// with random inputs when libFuzzer is not at hand: the build compiles the
// targets with g++, and the sanitizer build runs them under AddressSanitizer
// and UndefinedBehaviorSanitizer.
//
//   fuzz_<target> [inputs [seed]]     random inputs (default 1 000 000)
//   fuzz_<target> --fichiers FILE...  replays saved inputs
//
// Inputs mix plain random bytes with the bytes the readers give meaning to
// (DLE, STX, ETX, ACK, NAK, 255, "P", "1", hexadecimal digits), so that the
// parsers' deep paths are reached, not only their first checks.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* donnees, size_t taille);

namespace {

constexpr uint8_t Remarquables[] = { 0x00, 0x02, 0x03, 0x04, 0x05, 0x06, 0x10, 0x15, 0xFF, 0x7F, 0x80, 'P', 'N', '1', '0',
    'C', 'F', 'A', 'X', 'H', 'E', 'D', 'O', 'I', 'S', 'M', 'U', 'L', 'T', '9', ' ', '-', ',' };

std::vector<uint8_t> entreeAleatoire(std::mt19937_64& alea)
{
    const size_t longueurs[] = { 0, 1, 2, 3, 5, 13, 14, 16, 17, 27, 32, 64, 600 };
    std::uniform_int_distribution<size_t> choixLongueur(0, std::size(longueurs) - 1);
    std::uniform_int_distribution<int> octet(0, 255);
    std::uniform_int_distribution<size_t> choixRemarquable(0, std::size(Remarquables) - 1);
    const size_t maximum = longueurs[choixLongueur(alea)];
    const size_t taille = maximum == 0 ? 0 : std::uniform_int_distribution<size_t>(0, maximum)(alea);
    const int style = octet(alea) % 3;
    std::vector<uint8_t> entree(taille);
    for (uint8_t& o : entree) {
        const bool remarquable = style == 0 || (style == 1 && octet(alea) < 128);
        o = remarquable ? Remarquables[choixRemarquable(alea)] : static_cast<uint8_t>(octet(alea));
    }
    return entree;
}

int rejouer(int argc, char* argv[])
{
    for (int i = 2; i < argc; ++i) {
        std::ifstream fichier(argv[i], std::ios::binary);
        const std::vector<uint8_t> entree((std::istreambuf_iterator<char>(fichier)), std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput(entree.data(), entree.size());
    }
    std::printf("%d saved inputs replayed\n", argc - 2);
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc > 1 && std::strcmp(argv[1], "--fichiers") == 0)
        return rejouer(argc, argv);
    const unsigned long long nombre = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000ULL;
    const unsigned long long graine = argc > 2 ? std::strtoull(argv[2], nullptr, 10)
                                               : static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
    std::mt19937_64 alea(graine);
    const auto debut = std::chrono::steady_clock::now();
    for (unsigned long long i = 0; i < nombre; ++i) {
        const std::vector<uint8_t> entree = entreeAleatoire(alea);
        LLVMFuzzerTestOneInput(entree.data(), entree.size());
    }
    const double secondes = std::chrono::duration<double>(std::chrono::steady_clock::now() - debut).count();
    std::printf("%llu inputs, seed %llu, %.1f s, no failure\n", nombre, graine, secondes);
    return 0;
}
