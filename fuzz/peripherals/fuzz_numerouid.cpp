// The answer of a PC/SC card to GET DATA, and the three forms of its UID.
#include "../Verifier.h"
#include "peripherals/NumeroUid.h"
#include "simulation/CarteVirtuellePcsc.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* donnees, size_t taille)
{
    const QByteArray reponse(reinterpret_cast<const char*>(donnees), static_cast<qsizetype>(taille));
    const QByteArray uid = NumeroUid::uid(reponse);
    if (uid.isEmpty())
        return 0;
    VERIFIER(uid.size() <= NumeroUid::OctetsMax);
    VERIFIER(reponse == uid + QByteArray::fromHex("9000"));

    const QString hex = NumeroUid::texte(uid, NumeroUid::Forme::Hexadecimal);
    VERIFIER(QByteArray::fromHex(hex.toLatin1()) == uid);
    QByteArray inverse = uid;
    std::reverse(inverse.begin(), inverse.end());
    VERIFIER(QByteArray::fromHex(NumeroUid::texte(uid, NumeroUid::Forme::HexadecimalInverse).toLatin1()) == inverse);

    // The decimal form: digits only, no leading zero, and the same number.
    const QString decimal = NumeroUid::texte(uid, NumeroUid::Forme::DecimalInverse);
    VERIFIER(!decimal.isEmpty() && decimal.size() <= 25);
    VERIFIER(decimal == QLatin1String("0") || decimal[0] != QLatin1Char('0'));
    QByteArray relu(NumeroUid::OctetsMax, 0);
    for (const QChar chiffre : decimal) {
        VERIFIER(chiffre.isDigit());
        int retenue = chiffre.digitValue();
        for (qsizetype i = relu.size() - 1; i >= 0; --i) {
            const int valeur = uchar(relu[i]) * 10 + retenue;
            relu[i] = static_cast<char>(valeur & 0xFF);
            retenue = valeur >> 8;
        }
        VERIFIER(retenue == 0);
    }
    VERIFIER(relu == QByteArray(relu.size() - inverse.size(), 0) + inverse);

    // The virtual card answers GET DATA with what the reader reads back.
    VERIFIER(NumeroUid::uid(CarteVirtuellePcsc::repondre(QByteArray::fromHex("FFCA000000"), uid)) == uid);
    return 0;
}
