// The key reader's memory answer.
#include "../Verifier.h"
#include "peripherals/LecteurEuroKey.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* donnees, size_t taille)
{
    const QByteArray reponse(reinterpret_cast<const char*>(donnees), static_cast<qsizetype>(taille));
    const QString numero = LecteurEuroKey::numeroCle(reponse);
    if (numero.isEmpty())
        return 0;
    // A number only from a long enough answer with a key, and one that reads back.
    VERIFIER(taille >= 13);
    VERIFIER(!(donnees[0] == 255 && donnees[1] == 255));
    bool ok = false;
    const qint32 valeur = numero.toInt(&ok);
    VERIFIER(ok);
    const quint32 attendu = (quint32(donnees[9]) << 24) | (quint32(donnees[10]) << 16) | (quint32(donnees[11]) << 8) | donnees[12];
    VERIFIER(static_cast<quint32>(valeur) == attendu);
    return 0;
}
