#pragma once

#include <QByteArray>
#include <QString>

// Descrambles the database account stored in automat.ini. Values are
// scrambled outside the station; there is no scrambling direction here.
namespace Crypte {

// Each 8-bit code minus the code of the key letter at the same position
// (the key restarts for every call), wrapped by adding 255.
QByteArray Decrypter(const QByteArray& texte);
// The same on text read from a settings file: its windows-1252 codes.
QString Decrypter(const QString& texte);

} // namespace Crypte
