/*
 * Checks an uploaded article picture by its bytes, in order: byte size, the format QImageReader
 * detects from the content, the dimensions read from the header, and last a full decode. The first
 * failure sets a French message and returns an empty type.
 */
#include "gestion/ImageArticle.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <utility>

namespace {

// The formats of the station's screen, by what QImageReader names them.
constexpr std::pair<const char*, const char*> Formats[] = {
    { "png", "image/png" },
    { "jpeg", "image/jpeg" },
    { "gif", "image/gif" },
    { "bmp", "image/bmp" },
};

} // namespace

namespace ImageArticle {

QByteArray verifier(const QByteArray& octets, QString& erreur)
{
    if (octets.isEmpty()) {
        erreur = QStringLiteral("Aucun fichier reçu.");
        return {};
    }
    if (octets.size() > TailleMax) {
        // 2 * 1024 * 1024 bytes shows as "2 Mio".
        erreur = QStringLiteral("Image trop volumineuse (%1 Mio au plus).").arg(TailleMax / (1024 * 1024));
        return {};
    }
    QBuffer tampon;
    tampon.setData(octets);
    tampon.open(QIODevice::ReadOnly);
    QImageReader lecteur(&tampon);
    const QByteArray format = lecteur.format();
    QByteArray type;
    for (const auto& [nom, mime] : Formats) {
        if (format == nom)
            type = mime;
    }
    if (type.isEmpty()) {
        erreur = QStringLiteral("Ce fichier n'est pas une image PNG, JPEG, GIF ou BMP.");
        return {};
    }
    // The dimensions come from the header, so a picture declaring more than 4000 pixels on a side
    // is refused before any decoding.
    const QSize taille = lecteur.size();
    if (!taille.isValid() || taille.width() > CoteMax || taille.height() > CoteMax) {
        erreur = QStringLiteral("Image de %1 × %2 pixels au plus.").arg(CoteMax).arg(CoteMax);
        return {};
    }
    if (lecteur.read().isNull()) {
        erreur = QStringLiteral("Image illisible : %1").arg(lecteur.errorString());
        return {};
    }
    return type;
}

} // namespace ImageArticle
