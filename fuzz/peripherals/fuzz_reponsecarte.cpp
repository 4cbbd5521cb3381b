// What the motorised card reader sends back: acknowledgements, status and
// read answers.
#include "../Verifier.h"
#include "peripherals/LecteurCarteMotorise.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* donnees, size_t taille)
{
    using L = LecteurCarteMotorise;
    const QByteArray recu(reinterpret_cast<const char*>(donnees), static_cast<qsizetype>(taille));
    const L::Accuse accuse = L::accuse(recu);
    VERIFIER(accuse != L::Accuse::Accepte || (taille >= 2 && donnees[0] == 16 && donnees[1] == 6));
    VERIFIER(accuse != L::Accuse::Refuse || donnees[0] == 21);
    const bool positive = L::positive(recu);
    VERIFIER(!L::carteInseree(recu) || (positive && taille >= 9 && donnees[8] == '1'));
    const QString numero = L::numeroCarte(recu);
    VERIFIER(numero.isEmpty() || (positive && numero.size() == L::LongueurNumero));
    // The check byte of any command text, and its frame.
    const QByteArray trame = L::trame(recu);
    VERIFIER(trame.size() == recu.size() + 5);
    VERIFIER(trame.back() == L::octetControle(recu));
    return 0;
}
