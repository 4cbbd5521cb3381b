#include "distribution/DepotImages.h"

#include "core/Station.h"
#include "data/Base.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>

namespace {

// Pixmaps kept, in kilo-pixels (about 40 MB).
constexpr int CoutMaxRedimensionnees = 10 * 1000;

void limiterDecodage(QImageReader& lecteur)
{
    const QSize taille = lecteur.size();
    if (taille.isValid() && qMax(taille.width(), taille.height()) > DepotImages::CoteMaxDecodage)
        lecteur.setScaledSize(taille.scaled(DepotImages::CoteMaxDecodage, DepotImages::CoteMaxDecodage, Qt::KeepAspectRatio));
}

} // namespace

DepotImages::DepotImages(Station& station)
    : m_station(station)
    , m_redimensionnees(CoutMaxRedimensionnees)
{
}

QImage DepotImages::decoder(const QByteArray& octets)
{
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
    if (m_journalises.contains(cle))
        return;
    m_journalises.insert(cle);
    m_station.journal().EcrireErreur(contexte, texte);
}

QImage DepotImages::imageBase(const QString& nom, const QString& contexte)
{
    const QString cle = QStringLiteral("base:") + nom;
    if (nom.isEmpty())
        return {};
    if (const auto trouvee = m_images.constFind(cle); trouvee != m_images.cend())
        return *trouvee;
    Base* base = m_station.base();
    if (!base)
        return {};
    QSqlQuery requete = base->executer(QStringLiteral("SELECT RefImage, Picture FROM ImageProduit WHERE RefImage LIKE ?"), { nom });
    if (!requete.isActive()) {
        journaliserUneFois(contexte, cle, requete.lastError().text());
        return {};
    }
    if (!requete.next())
        return {};
    const QImage image = decoder(requete.value(1).toByteArray());
    if (image.isNull()) {
        journaliserUneFois(contexte, cle, QStringLiteral("Image illisible: ") + requete.value(0).toString());
        return {};
    }
    m_images.insert(cle, image);
    return image;
}

QImage DepotImages::imageFichier(const QString& nom, const QString& contexte)
{
    const QString cle = QStringLiteral("fichier:") + nom;
    if (nom.isEmpty() || nom.contains(QLatin1Char('/')))
        return {};
    if (const auto trouvee = m_images.constFind(cle); trouvee != m_images.cend())
        return *trouvee;
    const QString chemin = QDir(m_station.dossierImages()).filePath(nom + QStringLiteral(".jpg"));
    if (!QFileInfo(chemin).isFile())
        return {};
    const QImage image = decoderFichier(chemin);
    if (image.isNull()) {
        journaliserUneFois(contexte, cle, QStringLiteral("Image illisible: ") + chemin);
        return {};
    }
    m_images.insert(cle, image);
    return image;
}

QPixmap DepotImages::redimensionnee(const QString& cle, const QImage& image, const QSize& taille)
{
    const QString cleTaille = cle + QStringLiteral("@%1x%2").arg(taille.width()).arg(taille.height());
    if (const QPixmap* trouvee = m_redimensionnees.object(cleTaille))
        return *trouvee;
    auto* pixmap = new QPixmap(QPixmap::fromImage(image.scaled(taille, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    const QPixmap copie = *pixmap;
    m_redimensionnees.insert(cleTaille, pixmap, qMax(1, taille.width() * taille.height() / 1000));
    return copie;
}
