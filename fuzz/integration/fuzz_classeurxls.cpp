// An employee workbook in the old Excel format (.xls) comes from the
// customer: any bytes. FreeXL parses the file; what we do around it (sheet
// search, dimensions, cell values into a bounded table, the child's answer)
// is fuzzed here against a FreeXL played by the input: the functions below
// take the place of the library's, and each answer (results, sheet names,
// dimensions, cell types and values, texts that are not UTF-8) is read from
// the input. FreeXL 1.0.6 itself reads out of bounds on mutated files within
// the first few inputs under ASan: that is what the import's child process
// is for (tests/integration/tst_importsalaries, lecteurFreexlEnFaute).
#include "ClasseurFuzz.h"

#include <freexl.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <deque>

namespace {

// The input as a tape of answers; past its end every answer is zero.
class Bande
{
public:
    void charger(std::string octets)
    {
        m_octets = std::move(octets);
        m_position = 0;
        m_textes.clear();
    }

    uint64_t entier(int taille)
    {
        uint64_t valeur = 0;
        for (int i = 0; i < taille; ++i)
            valeur = valeur << 8 | (m_position < m_octets.size() ? static_cast<uint8_t>(m_octets[m_position++]) : 0);
        return valeur;
    }

    bool finie() const { return m_position >= m_octets.size(); }

    // A text of the tape, kept until the next input; null for length 255.
    const char* texte()
    {
        const size_t longueur = entier(1);
        if (longueur == 255)
            return nullptr;
        const size_t debut = std::min(m_position, m_octets.size());
        const size_t fin = std::min(debut + longueur, m_octets.size());
        m_position = fin;
        m_textes.push_back(m_octets.substr(debut, fin - debut));
        return m_textes.back().c_str();
    }

    int resultat() { return entier(1) % 8 == 0 ? FREEXL_INVALID_HANDLE : FREEXL_OK; }

private:
    std::string m_octets;
    size_t m_position = 0;
    std::deque<std::string> m_textes;
};

Bande bande;
int poignee;

} // namespace

extern "C" {

int freexl_open(const char* chemin, const void** classeur)
{
    QFile f(QFile::decodeName(chemin));
    VERIFIER(f.open(QIODevice::ReadOnly));
    bande.charger(f.readAll().mid(8).toStdString());
    *classeur = &poignee;
    return bande.resultat();
}

int freexl_close(const void* classeur)
{
    VERIFIER(classeur == &poignee || classeur == nullptr);
    return FREEXL_OK;
}

int freexl_get_info(const void*, unsigned short, unsigned int* valeur)
{
    *valeur = static_cast<unsigned int>(bande.entier(1) % 8 == 7 ? bande.entier(4) : bande.entier(1) % 4);
    return bande.resultat();
}

int freexl_get_worksheet_name(const void*, unsigned short, const char** nom)
{
    *nom = bande.texte();
    return bande.resultat();
}

int freexl_select_active_worksheet(const void*, unsigned short)
{
    return bande.resultat();
}

// Small sheets, or dimensions anywhere past the bounds (a sheet within the
// bounds but large would only make the run slow).
int freexl_worksheet_dimensions(const void*, unsigned int* lignes, unsigned short* colonnes)
{
    if (bande.entier(1) % 4 == 3) {
        *lignes = static_cast<unsigned int>(bande.entier(4)) | 0x10000;
        *colonnes = static_cast<unsigned short>(bande.entier(2));
    } else {
        *lignes = static_cast<unsigned int>(bande.entier(1) % 32);
        *colonnes = static_cast<unsigned short>(bande.entier(1) % 16);
    }
    return bande.resultat();
}

int freexl_get_cell_value(const void*, unsigned int, unsigned short, FreeXL_CellValue* cellule)
{
    std::memset(cellule, 0, sizeof *cellule);
    cellule->type = static_cast<unsigned char>(FREEXL_CELL_NULL + bande.entier(1) % 9);
    switch (cellule->type) {
    case FREEXL_CELL_INT:
        cellule->value.int_value = static_cast<int>(bande.entier(4));
        break;
    case FREEXL_CELL_DOUBLE: {
        const uint64_t bits = bande.entier(8);
        std::memcpy(&cellule->value.double_value, &bits, sizeof bits);
        break;
    }
    default:
        cellule->value.text_value = bande.texte();
        break;
    }
    return bande.finie() ? FREEXL_ILLEGAL_CELL_ROW_COL : bande.resultat();
}

} // extern "C"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* donnees, size_t taille)
{
    const QString chemin = ClasseurFuzz::fichier("classeur.xls");
    const QByteArray contenu = QByteArray::fromHex("d0cf11e0a1b11ae1")
        + QByteArray::fromRawData(reinterpret_cast<const char*>(donnees), static_cast<qsizetype>(taille));
    ClasseurFuzz::ecrire(chemin, reinterpret_cast<const uint8_t*>(contenu.constData()), static_cast<size_t>(contenu.size()));
    ClasseurFuzz::lire(chemin);
    return 0;
}
