/*
 * Prepares a demo station folder. It draws a coloured card for each stocked article whose image
 * reference is not yet in ImageProduit, stores the card as PNG in the station's SQLite base
 * EPI.db, and writes a JPG copy under image/. It then writes the fault files and builds a SQLite
 * fault manual, panne.mdb. preparer runs the two steps in order and stops at the first failure,
 * which leaves its text in erreur. Files that already exist are kept, so running it again only
 * fills what is missing.
 */
#include "demo/DemoTactile.h"

#include "data/Base.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSqlQuery>

namespace {

// Side of a card in pixels. A portrait card keeps this height and takes three quarters of it as
// width, giving 240 by 320.
constexpr int CotePicture = 320;

// Colours by article family, from the demo's seven families.
QColor couleurFamille(int famille)
{
    static const QColor couleurs[] = { QColor(0x2e, 0x6d, 0xb4), QColor(0x1f, 0x8a, 0x70), QColor(0x7b, 0x4f, 0xa8),
        QColor(0xc2, 0x5b, 0x1f), QColor(0x55, 0x55, 0x55), QColor(0xc9, 0x9a, 0x06), QColor(0xb0, 0x2e, 0x2e) };
    // qBound clamps the family number into 1..7. An article with no family reads as 0 through
    // toInt and gets the first colour, and a family of 9 gets the seventh.
    return couleurs[qBound(1, famille, 7) - 1];
}

// A card: the family's colour, its name and the article's designation.
QImage dessiner(const QString& designation, const QString& famille, int noFamille, bool portrait)
{
    const QSize taille = portrait ? QSize(CotePicture * 3 / 4, CotePicture) : QSize(CotePicture, CotePicture);
    QImage image(taille, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter peintre(&image);
    peintre.setRenderHint(QPainter::Antialiasing);
    // The rounded panel sits 10 pixels inside the image edge, with corner radius 24.
    const QRectF cadre = QRectF(QPointF(0, 0), QSizeF(taille)).adjusted(10, 10, -10, -10);
    QPainterPath forme;
    forme.addRoundedRect(cadre, 24, 24);
    peintre.fillPath(forme, couleurFamille(noFamille));
    peintre.setPen(Qt::white);
    QFont police(QStringLiteral("DejaVu Sans"));
    police.setBold(true);
    // The initial's pixel size is a third of the width: 106 for a 320-wide card, 80 for a 240-wide
    // one.
    police.setPixelSize(taille.width() / 3);
    peintre.setFont(police);
    const QRectF haut(cadre.left(), cadre.top() + 10, cadre.width(), cadre.height() * 0.45);
    // Only the upper-cased first letter of the family name is drawn, so an empty name leaves the
    // upper band blank.
    peintre.drawText(haut, Qt::AlignCenter, famille.left(1).toUpper());
    police.setPixelSize(22);
    peintre.setFont(police);
    // The designation starts at half the panel height, is inset 12 pixels on each side and wraps
    // on words.
    const QRectF bas(cadre.left() + 12, cadre.top() + cadre.height() * 0.5, cadre.width() - 24, cadre.height() * 0.45);
    peintre.drawText(bas, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, designation);
    return image;
}

// Encodes the image into memory in the given format, such as "PNG" or "JPG", without touching the
// disk.
QByteArray octets(const QImage& image, const char* format)
{
    QByteArray donnees;
    QBuffer tampon(&donnees);
    tampon.open(QIODevice::WriteOnly);
    image.save(&tampon, format);
    return donnees;
}

bool ecrireFichier(const QString& chemin, const QByteArray& contenu)
{
    QFile fichier(chemin);
    // A short write counts as failure, as well as a failed open.
    return fichier.open(QIODevice::WriteOnly) && fichier.write(contenu) == contenu.size();
}

// States header with CRLF line ends, written to Manuel Panne/grafcvar.h.
const char* const Etats = "/* Etats de l'automate */\r\n"
                          "#define STATE_INIT\t0\r\n"
                          "#define STATE_0010 110\r\n"
                          "#define STATE_0020 120\r\n"
                          "#define STATE_0030 130\r\n"
                          "#define STATE_0040 140\r\n"
                          "#define STATE_0050 150\r\n";

// Sample fault journal with CRLF line ends: a machine line, then pairs of time line and coded
// message. It is written to panne.txt.
const char* const Pannes = "Machine    ARM01\r\n"
                           "Mon Mar  2 08:12:40 2026\r\n"
                           "0120 Tambour : position non atteinte\r\n"
                           "Tue Mar  3 14:03:11 2026\r\n"
                           "0140 Trappe : fin de course ouverture absent\r\n"
                           "Machine    ARM02\r\n"
                           "Wed Mar  4 10:47:05 2026\r\n"
                           "0150 Securite porte ouverte\r\n";

} // namespace

bool DemoTactile::preparer(const QString& dossier, QString& erreur)
{
    // Short-circuit: the fault files are not attempted when the images step fails.
    return images(dossier, erreur) && manuelPannes(dossier, erreur);
}

bool DemoTactile::images(const QString& dossier, QString& erreur)
{
    const QDir station(dossier);
    station.mkpath(QStringLiteral("image"));
    const std::unique_ptr<Base> base = Base::ouvrirSqlite(station.filePath(QStringLiteral("EPI.db")), erreur);
    if (!base->estOuverte())
        return false;
    // The NOT IN subquery skips references already stored, so a second run draws only new
    // articles. The LEFT JOIN keeps articles without a known family; they get an empty family name
    // and number 0.
    QSqlQuery articles = base->executer(QStringLiteral(
        "SELECT ArticleEnStock.Image, ArticleEnStock.Designation, Familles.NomFamille, ArticleEnStock.Famille "
        "FROM ArticleEnStock LEFT JOIN Familles ON Familles.NoFamille = ArticleEnStock.Famille "
        "WHERE ArticleEnStock.Image IS NOT NULL AND ArticleEnStock.Image NOT IN (SELECT RefImage FROM ImageProduit)"));
    if (!articles.isActive()) {
        erreur = articles.lastError().text();
        return false;
    }
    while (articles.next()) {
        const QString nom = articles.value(0).toString();
        const int famille = articles.value(3).toInt();
        // Shoes stand upright: a portrait picture.
        const QImage image = dessiner(articles.value(1).toString(), articles.value(2).toString(), famille, famille == 5);
        const QSqlQuery ajout = base->executer(QStringLiteral("INSERT INTO ImageProduit (RefImage, Picture) VALUES (?, ?)"),
            { nom, octets(image, "PNG") });
        if (!ajout.isActive()) {
            erreur = ajout.lastError().text();
            return false;
        }
        const QString fichier = station.filePath(QStringLiteral("image/") + nom + QStringLiteral(".jpg"));
        // The JPG is twice the card size, e.g. 640 by 640 or 480 by 640. A file already present is
        // left as it is.
        if (!QFileInfo::exists(fichier) && !ecrireFichier(fichier, octets(image.scaled(image.size() * 2), "JPG"))) {
            erreur = QStringLiteral("cannot write %1").arg(fichier);
            return false;
        }
    }
    return true;
}

bool DemoTactile::manuelPannes(const QString& dossier, QString& erreur)
{
    const QDir station(dossier);
    station.mkpath(QStringLiteral("Manuel Panne"));
    const QString etats = station.filePath(QStringLiteral("Manuel Panne/grafcvar.h"));
    const QString journal = station.filePath(QStringLiteral("panne.txt"));
    // Each file is written only when absent. The first failure skips the rest and reports the
    // folder.
    if ((!QFileInfo::exists(etats) && !ecrireFichier(etats, Etats))
        || (!QFileInfo::exists(journal) && !ecrireFichier(journal, Pannes))) {
        erreur = QStringLiteral("cannot write the fault files in %1").arg(dossier);
        return false;
    }
    const QString manuel = station.filePath(QStringLiteral("Manuel Panne/panne.mdb"));
    // A manual already present is kept whatever its content.
    if (QFileInfo::exists(manuel))
        return true;
    const QString nom = QStringLiteral("demo-manuel-pannes");
    bool ok = false;
    {
        QSqlDatabase base = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), nom);
        base.setDatabaseName(manuel);
        QSqlQuery requete(base);
        ok = base.open()
            && requete.exec(QStringLiteral("CREATE TABLE panne (ETAPE INTEGER, Commentaires TEXT, Statut TEXT, RELAIS TEXT, CAPTEURS TEXT)"))
            && requete.exec(QStringLiteral(
                "INSERT INTO panne VALUES "
                "(10, 'Initialisation du tambour', 'Arrêt', 'KM1', 'S1 origine tambour'), "
                "(20, 'Le tambour n''atteint pas la colonne demandée', 'Arrêt', 'KM1, KM2', 'S2 codeur colonne'), "
                "(30, 'Ouverture de trappe trop lente', 'Avertissement', 'KA3', NULL), "
                "(40, 'Trappe non ouverte en fin de course', 'Arrêt', 'KA3, KA4', 'FC2 fin de course ouverture'), "
                "(50, 'Porte de l''armoire ouverte', 'Arrêt sécurité', NULL, 'S16 sécurité porte')"));
        if (!ok)
            erreur = requete.lastError().text().isEmpty() ? base.lastError().text() : requete.lastError().text();
        base.close();
    }
    QSqlDatabase::removeDatabase(nom);
    if (!ok)
        QFile::remove(manuel);
    return ok;
}
