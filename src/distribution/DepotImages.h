#pragma once

#include <QByteArray>
#include <QCache>
#include <QImage>
#include <QPixmap>
#include <QSet>
#include <QString>

class Station;

// Article pictures: from the database table ImageProduit (its name matched
// with LIKE, so % and _ in a name act as patterns) and from the files
// <name>.jpg of the station's picture folder, found whatever the case of
// their name. Decoded pictures and the sizes they are shown at are kept in
// two caches bounded in bytes, so a site with a thousand large pictures
// does not fill the memory. A cached picture is used only while its source
// is unchanged: the row's bytes are read again at each use (a picture
// replaced in the database shows at once) and a file is known by its size
// and time. A missing, unreadable or corrupt picture gives a null image and
// is logged once under the caller's context; it never stops the caller.
class DepotImages
{
public:
    // Longest side a picture is decoded at: larger files are reduced while
    // they are read, so a huge photo neither freezes the screen nor fills memory.
    static constexpr int CoteMaxDecodage = 1200;
    // Decoded pictures kept: about four of the largest (1200 x 1200 x 4 bytes).
    static constexpr qsizetype OctetsMaxImages = 24 * 1024 * 1024;
    // Pictures at their shown size: two pages of the product list and a few
    // large ones.
    static constexpr qsizetype OctetsMaxRedimensionnees = 8 * 1024 * 1024;

    explicit DepotImages(Station& station);

    QImage imageBase(const QString& nom, const QString& contexte);
    // Null when there is no such file (not logged: the database is tried next).
    QImage imageFichier(const QString& nom, const QString& contexte);

    // `image` at `taille`, scaled once per picture and size.
    QPixmap redimensionnee(const QString& cle, const QImage& image, const QSize& taille);

    // Bytes held by the two caches.
    qsizetype octetsEnCache() const;

private:
    struct Decodee
    {
        QByteArray empreinte; // what the source was when decoded
        QImage image;
    };

    // The cached picture of `cle` if its source still has `empreinte`,
    // else `decoder` run and its result cached.
    template<typename Decodeur>
    QImage obtenir(const QString& cle, const QByteArray& empreinte, const QString& contexte, const QString& source,
        Decodeur decoder);
    static QImage decoder(const QByteArray& octets);
    static QImage decoderFichier(const QString& chemin);
    void journaliserUneFois(const QString& contexte, const QString& cle, const QString& texte);

    Station& m_station;
    QCache<QString, Decodee> m_images;
    QCache<QString, QPixmap> m_redimensionnees;
    QSet<QString> m_journalises;
};
