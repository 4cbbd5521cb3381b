/*
 * Exports the sales-detail rows not yet transferred to a semicolon-separated windows-1252 file for
 * the ERP side, then marks them as transferred. exporter fixes the order: list the sale numbers
 * waiting, write the file through the export query, log the sales the query left out, optionally
 * upload the file by FTP, stop if asked, and only then mark the written sales in one transaction.
 * The file is built in a QSaveFile, and the previous file is archived just before the commit
 * replaces it. MotifDate and FormeValeurs turn values into text in the locale named in the ini
 * file.
 */
#include "integration/ExportConsommation.h"

#include "core/FnVeradav.h"
#include "core/Horloge.h"
#include "core/Station.h"
#include "core/Windows1252.h"
#include "data/Base.h"
#include "data/Transaction.h"
#include "integration/ClientCurl.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>

#include <unistd.h>

namespace {

const QString NomFichier = QStringLiteral("ExportSAP.CSV");
const QString NomDossier = QStringLiteral("ExportSAP");
// The subfolder of the export folder that keeps the files of earlier runs.
const QString NomArchives = QStringLiteral("Archives");
// The number of rows between two writes of the buffer to the file, and between two progress
// reports.
constexpr qint64 PasProgression = 1000;

// A date or time pattern of the locale (d, dd, M, MM, yy, yyyy, H, HH, h,
// hh, m, mm, s, ss, AP, ap and literal text), parsed once: a night's export
// formats a hundred thousand dates.
class MotifDate
{
public:
    explicit MotifDate(const QString& motif)
    {
        // The pattern is split into runs of one character: "dd/MM/yyyy" gives d×2, "/", M×2, "/",
        // y×4.
        for (qsizetype i = 0; i < motif.size();) {
            const QChar c = motif[i];
            qsizetype n = 1;
            while (i + n < motif.size() && motif[i + n] == c)
                ++n;
            // Text between quotes is literal. An unclosed quote takes the rest of the pattern.
            if (c == QLatin1Char('\'')) {
                const qsizetype fin = motif.indexOf(QLatin1Char('\''), i + 1);
                const qsizetype bout = fin < 0 ? motif.size() : fin;
                m_elements.append({ QChar(), 0, motif.mid(i + 1, bout - i - 1) });
                i = bout + 1;
                continue;
            }
            // AP or ap, with the first letter in either case, is one two-character AM/PM element.
            if (c.toUpper() == QLatin1Char('A') && motif.mid(i + 1, 1).compare(QLatin1String("p"), Qt::CaseInsensitive) == 0) {
                m_elements.append({ c, 2, {} });
                i += 2;
                continue;
            }
            // Any other run, such as a letter outside dMyHhms, is copied as literal text.
            if (QStringLiteral("dMyHhms").contains(c))
                m_elements.append({ c, static_cast<int>(n), {} });
            else
                m_elements.append({ QChar(), 0, motif.mid(i, n) });
            i += n;
        }
    }

    void ecrire(QString& sortie, int annee, int mois, int jour, int heure, int minute, int seconde) const
    {
        for (const Element& e : m_elements) {
            // Literal elements hold a null letter, so they fall to the default branch.
            switch (e.lettre.unicode()) {
            case 'd':
                nombre(sortie, jour, e.n);
                break;
            case 'M':
                nombre(sortie, mois, e.n);
                break;
            case 'y':
                // yyyy writes the four-digit year; any shorter run writes only the last two
                // digits.
                e.n >= 4 ? nombre(sortie, annee, 4) : nombre(sortie, annee % 100, 2);
                break;
            case 'H':
                nombre(sortie, heure, e.n);
                break;
            case 'h':
                // Twelve-hour clock: hour 0 gives 12, and hour 13 gives 1.
                nombre(sortie, heure % 12 == 0 ? 12 : heure % 12, e.n);
                break;
            case 'm':
                nombre(sortie, minute, e.n);
                break;
            case 's':
                nombre(sortie, seconde, e.n);
                break;
            case 'A':
                sortie += heure < 12 ? QLatin1String("AM") : QLatin1String("PM");
                break;
            case 'a':
                sortie += heure < 12 ? QLatin1String("am") : QLatin1String("pm");
                break;
            default:
                sortie += e.texte;
                break;
            }
        }
    }

private:
    struct Element
    {
        QChar lettre;
        int n;
        QString texte;
    };

    // Left-pads with zeros and never truncates: 7 on two digits gives "07", and 123 on two gives
    // "123".
    static void nombre(QString& sortie, int valeur, int chiffres)
    {
        const QString texte = QString::number(valeur);
        for (qsizetype i = texte.size(); i < chiffres; ++i)
            sortie += QLatin1Char('0');
        sortie += texte;
    }

    QList<Element> m_elements;
};

// How values are written: the ERP side reads the French forms unless the
// site names another locale.
class FormeValeurs
{
public:
    // The date uses the locale's short pattern with the year widened to four digits. The time uses
    // its long pattern without the time-zone letter.
    explicit FormeValeurs(const QLocale& locale)
        : m_locale(locale)
        , m_date(largeurAnnee(locale.dateFormat(QLocale::ShortFormat)))
        , m_heure(locale.timeFormat(QLocale::LongFormat).remove(QLatin1Char('t')).trimmed())
    {
        // Numbers carry no thousands separator, so 1234.5 in a French locale gives "1234,5".
        m_locale.setNumberOptions(QLocale::OmitGroupSeparator);
    }

    QString texte(const QVariant& valeur, bool date) const
    {
        // A null value becomes an empty field.
        if (valeur.isNull())
            return {};
        // A column flagged as the date, or any QDateTime value, is written as a date.
        if (date || valeur.metaType().id() == QMetaType::QDateTime)
            return texteDate(valeur);
        switch (valeur.metaType().id()) {
        case QMetaType::Double:
        case QMetaType::Float:
            // Writes the shortest form that reads back as the same double, with the locale's
            // decimal separator.
            return m_locale.toString(valeur.toDouble(), 'f', QLocale::FloatingPointShortest);
        case QMetaType::Int:
        case QMetaType::LongLong:
            return QString::number(valeur.toLongLong());
        default:
            return champ(valeur.toString());
        }
    }

private:
    static QString largeurAnnee(QString motif)
    {
        // A two-digit year pattern such as "dd/MM/yy" becomes "dd/MM/yyyy". A pattern that already
        // holds yyyy is left as it is.
        if (!motif.contains(QLatin1String("yyyy")))
            motif.replace(QLatin1String("yy"), QLatin1String("yyyy"));
        return motif;
    }

    QString texteDate(const QVariant& valeur) const
    {
        // Text is parsed as a stored date. Text that parses as no date is written unchanged
        // through champ.
        const QDateTime instant = valeur.metaType().id() == QMetaType::QString ? lireTexte(valeur.toString()) : valeur.toDateTime();
        if (!instant.isValid())
            return champ(valeur.toString());
        const QDate d = instant.date();
        const QTime t = instant.time();
        QString sortie;
        m_date.ecrire(sortie, d.year(), d.month(), d.day(), 0, 0, 0);
        // An instant at exactly midnight is written as a date alone.
        if (t.msecsSinceStartOfDay() == 0)
            return sortie;
        sortie += QLatin1Char(' ');
        m_heure.ecrire(sortie, 0, 0, 0, t.hour(), t.minute(), t.second());
        return sortie;
    }

    // The embedded engine keeps dates as ISO text ("2026-12-06T14:03:22.000").
    static QDateTime lireTexte(const QString& texte)
    {
        // Reads n digits from debut. Once ok is false it stays false, and the value is no longer
        // used.
        auto chiffres = [&texte](qsizetype debut, qsizetype n, bool& ok) {
            int v = 0;
            for (qsizetype i = debut; i < debut + n && ok; ++i) {
                ok = i < texte.size() && texte[i].isDigit();
                v = v * 10 + (ok ? texte[i].digitValue() : 0);
            }
            return v;
        };
        // Fast path for fixed positions: "yyyy-MM-dd", then T or a space, then "HH:mm:ss".
        // Anything after the seconds, such as milliseconds, is ignored.
        bool ok = texte.size() >= 19 && texte[4] == QLatin1Char('-') && texte[7] == QLatin1Char('-')
            && (texte[10] == QLatin1Char('T') || texte[10] == QLatin1Char(' ')) && texte[13] == QLatin1Char(':')
            && texte[16] == QLatin1Char(':');
        const QDate date(chiffres(0, 4, ok), chiffres(5, 2, ok), chiffres(8, 2, ok));
        const QTime heure(chiffres(11, 2, ok), chiffres(14, 2, ok), chiffres(17, 2, ok));
        if (ok && date.isValid() && heure.isValid())
            return QDateTime(date, heure);
        // Other forms fall back to Qt's ISO parsing, trying the form with milliseconds first.
        QDateTime instant = QDateTime::fromString(texte, Qt::ISODateWithMs);
        return instant.isValid() ? instant : QDateTime::fromString(texte, Qt::ISODate);
    }

    // A value never adds a field or a line.
    static QString champ(QString texte)
    {
        // Example: "a;b\r\nc" becomes "a,b c". A ";" would start a new field, and a line break
        // would start a new row.
        texte.replace(QLatin1Char(';'), QLatin1Char(','));
        texte.replace(QLatin1String("\r\n"), QLatin1String(" "));
        texte.replace(QLatin1Char('\r'), QLatin1Char(' '));
        texte.replace(QLatin1Char('\n'), QLatin1Char(' '));
        return texte;
    }

    QLocale m_locale;
    MotifDate m_date;
    MotifDate m_heure;
};

} // namespace

ExportConsommation::ExportConsommation(Station& station)
    : m_station(station)
{
}

// Rank 1 has no suffix. Rank 2 adds "-2" after the day in yyyyMMdd, before ".csv".
QString ExportConsommation::nomArchive(const QDate& jour, int rang)
{
    const QString suite = rang > 1 ? QStringLiteral("-%1").arg(rang) : QString();
    return QStringLiteral("ExportSAP") + jour.toString(QStringLiteral("yyyyMMdd")) + suite + QStringLiteral(".csv");
}

QString ExportConsommation::dossierExport() const
{
    return m_station.chemin(NomDossier);
}

bool ExportConsommation::TransfertSAPValdorian()
{
    const Base* base = m_station.base();
    // Exports the rows whose TransfertOK is anything but 1; the file stays local.
    return exporter(QStringLiteral("TransfertSAPValdorian"), base ? base->dialecte().requeteExportValdorian() : QString(),
        QStringLiteral("(TransfertOK <> 1 OR TransfertOK IS NULL)"), false);
}

bool ExportConsommation::ExportConsommationMeridiane()
{
    const Base* base = m_station.base();
    // Exports only the rows never flagged, then uploads the file by FTP.
    return exporter(QStringLiteral("ExportConsommationMeridiane"), base ? base->dialecte().requeteExportMeridiane() : QString(),
        QStringLiteral("TransfertOK IS NULL"), true);
}

bool ExportConsommation::exporter(const QString& contexte, const QString& requete, const QString& condition, bool envoyer)
{
    // Without a base the query text is empty too, so nothing is attempted.
    if (!m_station.base()) {
        erreur(contexte, QStringLiteral("base de données fermée"));
        return false;
    }
    const QString archives = dossierExport() + QLatin1Char('/') + NomArchives;
    // mkpath also creates the export folder itself, the parent of the archives.
    if (!QDir().mkpath(archives)) {
        erreur(contexte, QStringLiteral("dossier impossible à créer: ") + archives);
        return false;
    }
    // Read before the file: a sale recorded during the run is not taken
    // for a line the query left out.
    QList<qint64> enAttente;
    if (!attendues(contexte, condition, enAttente))
        return false;
    QList<qint64> ventes;
    if (!ecrireFichier(contexte, requete, ventes))
        return false;
    // Missing sales are only logged; the export goes on.
    signalerLaissees(contexte, enAttente, ventes);
    if (envoyer && !deposer(contexte, dossierExport() + QLatin1Char('/') + NomFichier))
        return false;
    // A stop here leaves the file written, and uploaded when asked, but no row marked, so the next
    // run exports the same rows again.
    if (arrete()) {
        erreur(contexte, QStringLiteral("arrêt demandé avant le marquage : lignes laissées pour le prochain export"));
        return false;
    }
    return marquer(contexte, condition, ventes);
}

bool ExportConsommation::attendues(const QString& contexte, const QString& condition, QList<qint64>& ventes) const
{
    QSqlQuery q(m_station.base()->connexion());
    q.setForwardOnly(true);
    // Sorted in ascending order, as set_difference in signalerLaissees requires.
    if (!q.exec(QStringLiteral("SELECT DISTINCT NumVente FROM DetailVente WHERE ") + condition + QStringLiteral(" ORDER BY NumVente"))) {
        erreurBase(contexte, q.lastError());
        return false;
    }
    while (q.next())
        ventes.append(q.value(0).toLongLong());
    return true;
}

void ExportConsommation::signalerLaissees(const QString& contexte, const QList<qint64>& attendues, const QList<qint64>& ecrites) const
{
    QList<qint64> laissees;
    // Both lists are read as ascending sequences: the expected one through its ORDER BY, the
    // written one in the export query's row order.
    std::set_difference(attendues.cbegin(), attendues.cend(), ecrites.cbegin(), ecrites.cend(), std::back_inserter(laissees));
    if (laissees.isEmpty())
        return;
    constexpr qsizetype Citees = 50;
    QStringList numeros;
    // At most 50 numbers are quoted: 120 sales left out give 50 numbers followed by "… (70 de
    // plus)".
    for (qsizetype i = 0; i < qMin(Citees, laissees.size()); ++i)
        numeros << QString::number(laissees[i]);
    if (laissees.size() > Citees)
        numeros << QStringLiteral("… (%1 de plus)").arg(laissees.size() - Citees);
    m_station.journal().EcrireErreur(contexte,
        QStringLiteral("%1 vente(s) non exportée(s), sans salarié au badge enregistré (badge changé ?) : ventes %2")
            .arg(laissees.size())
            .arg(numeros.join(QStringLiteral(", "))));
}

bool ExportConsommation::ecrireFichier(const QString& contexte, const QString& requete, QList<qint64>& ventes)
{
    Base& base = *m_station.base();
    // The count costs an extra query, so it is made only when a progress callback is set.
    const qint64 total = m_progression ? compter(requete) : 0;
    QSqlQuery q(base.connexion());
    q.setForwardOnly(true);
    // Decimal columns arrive as double, so FormeValeurs writes them in the locale.
    q.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    if (!q.prepare(requete) || !q.exec()) {
        erreurBase(contexte, q.lastError());
        return false;
    }
    const QString ini = m_station.cheminIni();
    // The locale comes from the ini file; it is French by default.
    const FormeValeurs forme(QLocale(FnVeradav::LireIniString(ini, QLatin1String(SectionExport), QStringLiteral("Locale"),
        QStringLiteral("fr_FR"), &m_station.journal())));

    // QSaveFile replaces ExportSAP.CSV only at commit, so a failure before then leaves the
    // previous file in place.
    QSaveFile fichier(dossierExport() + QLatin1Char('/') + NomFichier);
    if (!fichier.open(QIODevice::WriteOnly)) {
        erreur(contexte, fichier.errorString());
        return false;
    }
    const QSqlRecord record = q.record();
    const int colonnes = record.count() - 1; // the last one is the sale number for marking
    QString ligne;
    for (int i = 0; i < colonnes; ++i)
        ligne += (i ? QStringLiteral(";") : QString()) + record.fieldName(i);
    // The LaDate column is formatted as a date even when the engine returns it as text. indexOf
    // gives -1 when the column is absent, which matches no column.
    const int colonneDate = record.indexOf(QStringLiteral("LaDate"));
    QByteArray tampon = Windows1252::encoder(ligne) + "\r\n";
    qint64 fait = 0;
    while (q.next()) {
        ligne.clear();
        for (int i = 0; i < colonnes; ++i) {
            if (i)
                ligne += QLatin1Char(';');
            ligne += forme.texte(q.value(i), i == colonneDate);
        }
        ligne += QLatin1String("\r\n");
        tampon += Windows1252::encoder(ligne);
        const qint64 vente = q.value(colonnes).toLongLong();
        // The rows of one sale come together, so only a change of sale number adds an entry: rows
        // for sales 5, 5, 6 give [5, 6].
        if (ventes.isEmpty() || ventes.constLast() != vente)
            ventes.append(vente);
        // The buffer goes to the file every PasProgression rows. Progress never shows a total
        // below the number of rows done.
        if (++fait % PasProgression == 0) {
            fichier.write(tampon);
            tampon.clear();
            if (m_progression)
                m_progression(fait, qMax(total, fait));
        }
    }
    // An error while iterating fails the export. The save file is never committed, so it is
    // discarded.
    if (q.lastError().isValid()) {
        erreurBase(contexte, q.lastError());
        return false;
    }
    fichier.write(tampon);
    if (m_progression)
        m_progression(fait, fait);
    // This must come before commit, which replaces the previous file under the same name. A failed
    // archive stops the export before that happens.
    if (!archiverPrecedent(contexte))
        return false;
    // commit also reports a failure of any earlier write.
    if (!fichier.commit()) {
        erreur(contexte, fichier.errorString());
        return false;
    }
    return true;
}

// The file of the previous run, whatever the case of its name, is copied
// to today's first free archive name, then removed.
bool ExportConsommation::archiverPrecedent(const QString& contexte) const
{
    const QString precedent = FnVeradav::CheminFichier(dossierExport(), NomFichier);
    // With no previous file there is nothing to archive.
    if (precedent.isEmpty())
        return true;
    const QString dossier = dossierExport() + QLatin1Char('/') + NomArchives + QLatin1Char('/');
    const QDate jour = m_station.horloge().maintenant().date();
    // The copy goes first to a temporary name in the archive folder, then is hard-linked under its
    // final name.
    const QString provisoire = dossier + nomArchive(jour) + QStringLiteral(".tmp");
    QFile::remove(provisoire);
    if (!QFile::copy(precedent, provisoire)) {
        erreur(contexte, QStringLiteral("archive impossible: ") + provisoire);
        return false;
    }
    // link() refuses an existing name, so an archive is never replaced,
    // even by another process archiving at the same moment.
    constexpr int RangsMax = 1000;
    const QByteArray source = QFile::encodeName(provisoire);
    int code = EEXIST;
    int rang = 1;
    // Ranks 1 to RangsMax are tried in order while the name already exists; any other error stops
    // the loop. rang ends one past the last rank tried, hence rang - 1 in the message.
    for (; rang <= RangsMax && code == EEXIST; ++rang)
        code = ::link(source.constData(), QFile::encodeName(dossier + nomArchive(jour, rang)).constData()) == 0 ? 0 : errno;
    // The link keeps the archive, so the temporary name is removed whether or not the link
    // succeeded.
    QFile::remove(provisoire);
    if (code != 0) {
        erreur(contexte, QStringLiteral("archive impossible: ") + dossier + nomArchive(jour, rang - 1) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(code)));
        return false;
    }
    // A previous file named with another case would survive the commit, which writes
    // ExportSAP.CSV, so it is removed here. The commit itself replaces a file with the exact name.
    if (QFileInfo(precedent).fileName() != NomFichier)
        QFile::remove(precedent);
    return true;
}

bool ExportConsommation::deposer(const QString& contexte, const QString& fichier) const
{
    const QString ini = m_station.cheminIni();
    const QString section = QLatin1String(SectionExport);
    const JournalErreurs* journal = &m_station.journal();
    ClientCurl::DepotFtp depot;
    depot.serveur = FnVeradav::LireIniString(ini, section, QStringLiteral("FTP.RemoteAddress"), QStringLiteral("localhost"), journal);
    depot.utilisateur = FnVeradav::LireIniString(ini, section, QStringLiteral("FTP.UserName "), QStringLiteral("brevanton"), journal);
    depot.motDePasse = FnVeradav::LireIniString(ini, section, QStringLiteral("FTP.Password"), QStringLiteral("ve42su93"), journal);
    const QString nomDistant = FnVeradav::LireIniString(ini, section, QStringLiteral("NomFichierExport"), NomFichier, journal);
    // The file is sent under a provisional name, and renommerEn gives the final one.
    depot.nomDistant = nomDistant + QLatin1String(SuffixeProvisoire);
    depot.renommerEn = nomDistant;
    depot.fichierLocal = fichier;
    // The stop flag is handed on to the upload.
    depot.arret = m_arret;
    QString texte;
    if (!ClientCurl::deposerFtp(depot, texte)) {
        erreur(contexte, QStringLiteral("FTP %1: %2").arg(depot.serveur, texte));
        return false;
    }
    return true;
}

bool ExportConsommation::marquer(const QString& contexte, const QString& condition, const QList<qint64>& ventes) const
{
    Base& base = *m_station.base();
    // Every failure logs the SQL error and returns before valider, so nothing is committed.
    auto echec = [&](const QSqlError& e) {
        erreurBase(contexte, e);
        return false;
    };
    Transaction transaction(base);
    if (!transaction.active())
        return echec(base.connexion().lastError());
    // Sale numbers come in runs: a run of consecutive numbers all written is
    // marked by one statement, since every line of a sale is recorded with it.
    QSqlQuery q(base.connexion());
    // The export condition is repeated, so rows already marked or no longer matching are left
    // untouched.
    if (!q.prepare(QStringLiteral("UPDATE DetailVente SET TransfertOK = 1 WHERE NumVente BETWEEN ? AND ? AND ") + condition))
        return echec(q.lastError());
    for (qsizetype i = 0; i < ventes.size();) {
        qsizetype j = i;
        // Example: sales [3, 4, 5, 9] give BETWEEN 3 AND 5, then BETWEEN 9 AND 9.
        while (j + 1 < ventes.size() && ventes[j + 1] == ventes[j] + 1)
            ++j;
        q.bindValue(0, ventes[i]);
        q.bindValue(1, ventes[j]);
        if (!q.exec())
            return echec(q.lastError());
        i = j + 1;
    }
    if (!transaction.valider())
        return echec(base.connexion().lastError());
    return true;
}

qint64 ExportConsommation::compter(const QString& requete) const
{
    // SQL Server refuses ORDER BY in a derived table: the count goes without it.
    QString sansTri = requete;
    // Only the last ORDER BY is cut off; one found at position 0 is kept.
    const qsizetype tri = sansTri.lastIndexOf(QLatin1String("ORDER BY"), -1, Qt::CaseInsensitive);
    if (tri > 0)
        sansTri.truncate(tri);
    QSqlQuery q = m_station.base()->executer(QStringLiteral("SELECT COUNT(*) FROM (") + sansTri + QStringLiteral(") AS lignes"));
    // A failed count gives 0, and progress then uses the rows done as the total.
    return q.next() ? q.value(0).toLongLong() : 0;
}

void ExportConsommation::erreur(const QString& contexte, const QString& texte) const
{
    // The text is kept for the caller as well as logged.
    m_derniereErreur = texte;
    m_station.journal().EcrireErreur(contexte, texte);
}

void ExportConsommation::erreurBase(const QString& contexte, const QSqlError& e) const
{
    m_derniereErreur = e.text();
    // Database errors are logged with the engine's error number.
    m_station.journal().EnregistrerErreur(contexte, Base::numeroErreur(e), e.text());
}
