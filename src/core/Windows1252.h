#pragma once

#include <QByteArray>
#include <QString>

// The station's 8-bit code page. Settings files, exports and the scrambled
// credentials are windows-1252; the five codes the code page leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the matching C1 control
// characters so that every byte survives a round trip.
namespace Windows1252 {

QString decoder(const QByteArray& octets);
// Characters outside the code page become '?'.
QByteArray encoder(const QString& texte);
bool representable(const QString& texte);

} // namespace Windows1252
