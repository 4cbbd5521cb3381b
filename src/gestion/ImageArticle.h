#pragma once

#include <QByteArray>
#include <QString>

// An article's picture as the back office takes it: small enough for the
// station's screen and for the table ImageProduit, in a format the station
// decodes, and a picture all through (decoded once here, never trusted on
// its name or declared type).
namespace ImageArticle {

constexpr qint64 TailleMax = 2 * 1024 * 1024;
constexpr int CoteMax = 4000;

// The MIME type of `octets` when they are a readable PNG, JPEG, GIF or BMP
// picture within the bounds; empty with `erreur` set otherwise.
QByteArray verifier(const QByteArray& octets, QString& erreur);

} // namespace ImageArticle
