// A random-input driver for the fuzz targets, for builds without libFuzzer:
//
//     fuzz_x [-runs=N] [-seed=S] [corpus file or folder ...]
//
// Runs every corpus file, then N inputs made of random bytes, of words the
// parsers look for, and of mutations of the corpus (bytes changed, cut,
// repeated, spliced). The same seed gives the same inputs, so a failure
// reported with its seed and run number can be replayed. An input that runs
// longer than 10 seconds is a hang: the alarm ends the program.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* donnees, size_t taille);

namespace {

using Entree = std::vector<uint8_t>;

const char* const Mots[] = { "STATE_", "STATE_INIT", "Machine", "\t", " ", "\r\n", "\n", "-", "+",
    "0", "9", "2147483647", "99999999999", "Mon Mar  2 09:15:01 2026", "#define ", "\xe9", "\0",
    "[", "]", "=", "\"", "\xef\xbb\xbf", "\xc3\xa9", "<row r=\"", "<c r=\"", "\" t=\"s\">", "<v>", "</v>", "</c>", "<si>",
    "<t>", "</t>", "<is>", "&#" };

// Reads the whole file as raw bytes. A path that cannot be opened gives an empty input rather than
// an error.
Entree lire(const std::filesystem::path& chemin)
{
    std::ifstream fichier(chemin, std::ios::binary);
    return Entree(std::istreambuf_iterator<char>(fichier), std::istreambuf_iterator<char>());
}

void executer(const Entree& entree)
{
    // The default action of SIGALRM ends the process, so an input still running after 10 seconds
    // stops the run. alarm(0) cancels the alarm, so the time spent between inputs is never
    // counted.
    alarm(10);
    LLVMFuzzerTestOneInput(entree.data(), entree.size());
    alarm(0);
}

class Generateur
{
public:
    Generateur(unsigned graine, std::vector<Entree> corpus)
        : m_alea(graine)
        , m_corpus(std::move(corpus))
    {
    }

    Entree suivante()
    {
        // Two draws in three start from a copy of a random corpus entry, the third from an empty
        // input. With no corpus, every input starts empty.
        Entree entree = !m_corpus.empty() && tirage(3) != 0 ? m_corpus[tirage(m_corpus.size())] : Entree {};
        // Between 1 and 8 mutations are applied, so no input is an exact corpus copy.
        const size_t mutations = 1 + tirage(8);
        for (size_t i = 0; i < mutations; ++i)
            muter(entree);
        return entree;
    }

private:
    // The draw is uniform in [0, borne-1]. A bound of 0 returns 0 instead of building the invalid
    // range [0, -1], which happens for an empty input or corpus.
    size_t tirage(size_t borne) { return borne == 0 ? 0 : std::uniform_int_distribution<size_t>(0, borne - 1)(m_alea); }

    void muter(Entree& entree)
    {
        // The position ranges over [0, size], so inserts may land at the end. The cases that
        // overwrite or copy from the position check that it is below size first.
        const size_t position = tirage(entree.size() + 1);
        switch (tirage(6)) {
        case 0:
            entree.insert(entree.begin() + static_cast<std::ptrdiff_t>(position), static_cast<uint8_t>(tirage(256)));
            break;
        case 1: {
            const char* mot = Mots[tirage(std::size(Mots))];
            const size_t longueur = std::max<size_t>(1, std::strlen(mot));
            entree.insert(entree.begin() + static_cast<std::ptrdiff_t>(position), mot, mot + longueur);
            break;
        }
        case 2:
            if (position < entree.size())
                entree[position] = static_cast<uint8_t>(tirage(256));
            break;
        case 3:
            // Truncates at the position. When the position equals the size, nothing changes.
            entree.resize(position);
            break;
        case 4:
            if (position < entree.size()) {
                // The end falls in [position, size]. For example, size 10 and position 4 give an
                // end from 4 to 10, repeating 0 to 6 bytes at the end. The bytes are copied out
                // first because inserting a vector's own range into itself is not allowed.
                const size_t fin = position + tirage(entree.size() - position + 1);
                Entree morceau(entree.begin() + static_cast<std::ptrdiff_t>(position), entree.begin() + static_cast<std::ptrdiff_t>(fin));
                entree.insert(entree.end(), morceau.begin(), morceau.end());
            }
            break;
        default:
            // Case 5 splices in a prefix of 0 to all bytes of another corpus entry.
            if (!m_corpus.empty()) {
                const Entree& autre = m_corpus[tirage(m_corpus.size())];
                entree.insert(entree.begin() + static_cast<std::ptrdiff_t>(position), autre.begin(),
                    autre.begin() + static_cast<std::ptrdiff_t>(tirage(autre.size() + 1)));
            }
            break;
        }
    }

    std::mt19937 m_alea;
    std::vector<Entree> m_corpus;
};

} // namespace

int main(int argc, char** argv)
{
    long essais = 10000;
    unsigned graine = 1;
    std::vector<Entree> corpus;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // A rfind at position 0 tests for a prefix. A value that is not a number gives 0 runs.
        if (argument.rfind("-runs=", 0) == 0) {
            essais = std::atol(argument.c_str() + 6);
        } else if (argument.rfind("-seed=", 0) == 0) {
            graine = static_cast<unsigned>(std::strtoul(argument.c_str() + 6, nullptr, 10));
        } else if (std::filesystem::is_directory(argument)) {
            for (const auto& fichier : std::filesystem::directory_iterator(argument))
                corpus.push_back(lire(fichier.path()));
        } else {
            corpus.push_back(lire(argument));
        }
    }
    // Corpus files run unchanged before the generator takes its copy of them.
    for (const Entree& entree : corpus)
        executer(entree);
    Generateur generateur(graine, corpus);
    for (long essai = 0; essai < essais; ++essai) {
        const Entree entree = generateur.suivante();
        executer(entree);
    }
    // Reaching this line means no input aborted, trapped or hung.
    std::printf("%ld random inputs and %zu corpus files (seed %u) run without failure\n", essais, corpus.size(), graine);
    return 0;
}
