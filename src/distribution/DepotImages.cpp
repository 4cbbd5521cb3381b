/*
 * Loads article pictures from the database or the picture folder, decodes them at most 1200 pixels
 * a side, and caches each under its source key together with a fingerprint of that source.
 * imageBase and imageFichier compute the key and fingerprint. obtenir then returns the cached
 * image or decodes and stores a new one. redimensionnee keeps scaled pixmaps in a second cache,
 * and failures are logged once per key through journaliserUneFois.
 */
#include "distribution/DepotImages.h"

#include "core/FonctionUtilitaires.h"
#include "core/Station.h"
#include "data/Base.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFileInfo>
#include <QImageReader>

namespace {

void limiterDecodage(QImageReader& lecteur)
{
    // size() comes from the header before decoding; for example, 4000 x 3000 becomes 1200 x 900.
    // When the format gives no size, the picture is decoded at full size.
    const QSize taille = lecteur.size();
    if (taille.isValid() && qMax(taille.width(), taille.height()) > DepotImages::CoteMaxDecodage)
        lecteur.setScaledSize(taille.scaled(DepotImages::CoteMaxDecodage, DepotImages::CoteMaxDecodage, Qt::KeepAspectRatio));
}

// The cache owns `valeur`; one larger than the whole cache is not kept.
template<typename T>
void garder(QCache<QString, T>& cache, const QString& cle, T* valeur, qsizetype octets)
{
    // The cost is at least 1, so even an empty image takes a share of the cache.
    cache.insert(cle, valeur, qMax<qsizetype>(1, octets));
}

} // namespace

DepotImages::DepotImages(Station& station)
    : m_station(station)
    , m_images(OctetsMaxImages)
    , m_redimensionnees(OctetsMaxRedimensionnees)
{
}

QImage DepotImages::decoder(const QByteArray& octets)
{
    // QBuffer needs a non-const array, hence the copy.
    QByteArray copie = octets;
    QBuffer tampon(&copie);
    tampon.open(QIODevice::ReadOnly);
    QImageReader lecteur(&tampon);
    limiterDecodage(lecteur);
    return lecteur.read();
}

QImage DepotImages::decoderFichier(const QString& chemin)
{
    QImageReader lecteur(chemin);
    limiterDecodage(lecteur);
    return lecteur.read();
}

void DepotImages::journaliserUneFois(const QString& contexte, const QString& cle, const QString& texte)
{
    // The set only grows, so a key logged once stays silent for the life of the object.
    if (m_journalises.contains(cle))
        return;
    m_journalises.insert(cle);
    m_station.journal().EcrireErreur(contexte, texte);
}

template<typename Decodeur>
QImage DepotImages::obtenir(const QString& cle, const QByteArray& empreinte, const QString& contexte, const QString& source,
    Decodeur decoder)
{
    // A hit needs both the key and an equal fingerprint; a changed source falls through to
    // decoding.
    if (const Decodee* trouvee = m_images.object(cle); trouvee && trouvee->empreinte == empreinte)
        return trouvee->image;
    const QImage image = decoder();
    if (image.isNull()) {
        // The fingerprint is part of the log key, so each new unreadable version of a source is
        // logged once more.
        journaliserUneFois(contexte, cle + QLatin1Char('#') + QString::fromLatin1(empreinte.toHex()),
            QStringLiteral("Image illisible: ") + source);
        m_images.remove(cle);
        return {};
    }
    garder(m_images, cle, new Decodee { empreinte, image }, image.sizeInBytes());
    return image;
}

QImage DepotImages::imageBase(const QString& nom, const QString& contexte)
{
    const QString cle = QStringLiteral("base:") + nom;
    // An empty name returns before any query or log.
    if (nom.isEmpty())
        return {};
    Base* base = m_station.base();
    if (!base)
        return {};
    QSqlQuery requete = base->executer(QStringLiteral("SELECT RefImage, Picture FROM ImageProduit WHERE RefImage LIKE ?"), { nom });
    if (!requete.isActive()) {
        journaliserUneFois(contexte, cle, requete.lastError().text());
        return {};
    }
    // No matching row drops any cached picture under this key.
    if (!requete.next()) {
        m_images.remove(cle);
        return {};
    }
    const QString ref = requete.value(0).toString();
    const QByteArray octets = requete.value(1).toByteArray();
    requete.finish();
    // The row's name is part of it: with a pattern, another row may match first.
    const QByteArray empreinte = QCryptographicHash::hash(ref.toUtf8() + '\0' + octets, QCryptographicHash::Md5);
    return obtenir(cle, empreinte, contexte, ref, [&] { return decoder(octets); });
}

QImage DepotImages::imageFichier(const QString& nom, const QString& contexte)
{
    const QString cle = QStringLiteral("fichier:") + nom;
    // A name containing '/' is refused, so only files directly in the picture folder are looked
    // up.
    if (nom.isEmpty() || nom.contains(QLatin1Char('/')))
        return {};
    const QString chemin = FonctionUtilitaires::cheminSansCasse(m_station.dossierImages(), { nom + QStringLiteral(".jpg") });
    const QFileInfo info(chemin);
    if (chemin.isEmpty() || !info.isFile()) {
        m_images.remove(cle);
        return {};
    }
    // Built from the path, the size and the modification time in milliseconds; a change in any of
    // them decodes the file again.
    const QByteArray empreinte = chemin.toUtf8() + '|' + QByteArray::number(info.size()) + '|'
        + QByteArray::number(info.lastModified().toMSecsSinceEpoch());
    return obtenir(cle, empreinte, contexte, chemin, [&] { return decoderFichier(chemin); });
}

// Keyed by the picture itself (its cache key changes with every decoding),
// so a picture replaced at its source is never shown at an old size.
QPixmap DepotImages::redimensionnee(const QString& cle, const QImage& image, const QSize& taille)
{
    // For example, key "base:X", image cache key 42 and 200 x 150 give "base:X#42@200x150".
    const QString cleTaille = cle + QStringLiteral("#%1@%2x%3").arg(image.cacheKey()).arg(taille.width()).arg(taille.height());
    if (const QPixmap* trouvee = m_redimensionnees.object(cleTaille))
        return *trouvee;
    // IgnoreAspectRatio stretches the picture to exactly taille.
    const QPixmap pixmap = QPixmap::fromImage(image.scaled(taille, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    // The cost is counted as 4 bytes per pixel, so 200 x 150 costs 120000.
    garder(m_redimensionnees, cleTaille, new QPixmap(pixmap), qsizetype(taille.width()) * taille.height() * 4);
    return pixmap;
}

qsizetype DepotImages::octetsEnCache() const
{
    return m_images.totalCost() + m_redimensionnees.totalCost();
}
