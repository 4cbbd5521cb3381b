#pragma once

#include <QCache>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QSet>
#include <QString>

class Station;

// Article pictures: from the database table ImageProduit (its name matched
// with LIKE, so % and _ in a name act as patterns) and from the files
// <name>.jpg of the station's picture folder. A picture is decoded once,
// large ones at a reduced size, and each size it is shown at is scaled once.
// A missing, unreadable or corrupt picture gives a null image and is logged
// once under the caller's context; it never stops the caller.
class DepotImages
{
public:
    // Longest side a picture is decoded at: larger files are reduced while
    // they are read, so a huge photo neither freezes the screen nor fills memory.
    static constexpr int CoteMaxDecodage = 1200;

    explicit DepotImages(Station& station);

    QImage imageBase(const QString& nom, const QString& contexte);
    // Null when there is no such file (not logged: the database is tried next).
    QImage imageFichier(const QString& nom, const QString& contexte);

    // `image` at `taille`, scaled once per size.
    QPixmap redimensionnee(const QString& cle, const QImage& image, const QSize& taille);

private:
    QImage decoder(const QByteArray& octets);
    QImage decoderFichier(const QString& chemin);
    void journaliserUneFois(const QString& contexte, const QString& cle, const QString& texte);

    Station& m_station;
    QHash<QString, QImage> m_images;
    QCache<QString, QPixmap> m_redimensionnees;
    QSet<QString> m_journalises;
};
