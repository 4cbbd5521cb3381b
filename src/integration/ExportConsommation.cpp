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

namespace {

const QString NomFichier = QStringLiteral("ExportSAP.CSV");
const QString NomDossier = QStringLiteral("ExportSAP");
const QString NomArchives = QStringLiteral("Archives");
constexpr qint64 PasProgression = 1000;

// How values are written: the ERP side reads the French forms unless the
// site names another locale.
class FormeValeurs
{
public:
    explicit FormeValeurs(const QLocale& locale)
        : m_locale(locale)
    {
        m_locale.setNumberOptions(QLocale::OmitGroupSeparator);
        m_formatDate = locale.dateFormat(QLocale::ShortFormat);
        if (!m_formatDate.contains(QLatin1String("yyyy")))
            m_formatDate.replace(QLatin1String("yy"), QLatin1String("yyyy"));
        m_formatHeure = locale.timeFormat(QLocale::LongFormat).remove(QLatin1Char('t')).trimmed();
    }

    QString texte(const QVariant& valeur, bool date) const
    {
        if (valeur.isNull())
            return {};
        if (date || valeur.metaType().id() == QMetaType::QDateTime)
            return texteDate(valeur);
        switch (valeur.metaType().id()) {
        case QMetaType::Double:
        case QMetaType::Float:
            return m_locale.toString(valeur.toDouble(), 'f', QLocale::FloatingPointShortest);
        default:
            return champ(valeur.toString());
        }
    }

private:
    QString texteDate(const QVariant& valeur) const
    {
        QDateTime instant = valeur.toDateTime();
        if (valeur.metaType().id() == QMetaType::QString) {
            instant = QDateTime::fromString(valeur.toString(), Qt::ISODateWithMs);
            if (!instant.isValid())
                instant = QDateTime::fromString(valeur.toString(), Qt::ISODate);
        }
        if (!instant.isValid())
            return champ(valeur.toString());
        const QString jour = m_locale.toString(instant.date(), m_formatDate);
        if (instant.time() == QTime(0, 0))
            return jour;
        return jour + QLatin1Char(' ') + m_locale.toString(instant.time(), m_formatHeure);
    }

    // A value never adds a field or a line.
    static QString champ(QString texte)
    {
        texte.replace(QLatin1Char(';'), QLatin1Char(','));
        texte.replace(QLatin1String("\r\n"), QLatin1String(" "));
        texte.replace(QLatin1Char('\r'), QLatin1Char(' '));
        texte.replace(QLatin1Char('\n'), QLatin1Char(' '));
        return texte;
    }

    QLocale m_locale;
    QString m_formatDate;
    QString m_formatHeure;
};

} // namespace

ExportConsommation::ExportConsommation(Station& station)
    : m_station(station)
{
}

QString ExportConsommation::nomArchive(const QDate& jour)
{
    return QStringLiteral("ExportSAP%1%2.csv").arg(jour.month()).arg(jour.day());
}

QString ExportConsommation::dossierExport() const
{
    return m_station.chemin(NomDossier);
}

bool ExportConsommation::TransfertSAPValdorian()
{
    const Base* base = m_station.base();
    return exporter(QStringLiteral("TransfertSAPValdorian"), base ? base->dialecte().requeteExportValdorian() : QString(),
        QStringLiteral("(TransfertOK <> 1 OR TransfertOK IS NULL)"), false);
}

bool ExportConsommation::ExportConsommationMeridiane()
{
    const Base* base = m_station.base();
    return exporter(QStringLiteral("ExportConsommationMeridiane"), base ? base->dialecte().requeteExportMeridiane() : QString(),
        QStringLiteral("TransfertOK IS NULL"), true);
}

bool ExportConsommation::exporter(const QString& contexte, const QString& requete, const QString& condition, bool envoyer)
{
    if (!m_station.base()) {
        erreur(contexte, QStringLiteral("base de données fermée"));
        return false;
    }
    const QString archives = dossierExport() + QLatin1Char('/') + NomArchives;
    if (!QDir().mkpath(archives)) {
        erreur(contexte, QStringLiteral("dossier impossible à créer: ") + archives);
        return false;
    }
    QList<qint64> ventes;
    if (!ecrireFichier(contexte, requete, ventes))
        return false;
    if (envoyer && !deposer(contexte, dossierExport() + QLatin1Char('/') + NomFichier))
        return false;
    return marquer(contexte, condition, ventes);
}

bool ExportConsommation::ecrireFichier(const QString& contexte, const QString& requete, QList<qint64>& ventes)
{
    Base& base = *m_station.base();
    const qint64 total = m_progression ? compter(requete) : 0;
    QSqlQuery q(base.connexion());
    q.setForwardOnly(true);
    q.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    if (!q.prepare(requete) || !q.exec()) {
        m_station.journal().EnregistrerErreur(contexte, Base::numeroErreur(q.lastError()), q.lastError().text());
        return false;
    }
    const QString ini = m_station.cheminIni();
    const FormeValeurs forme(QLocale(FnVeradav::LireIniString(ini, QLatin1String(SectionExport), QStringLiteral("Locale"),
        QStringLiteral("fr_FR"), &m_station.journal())));

    QSaveFile fichier(dossierExport() + QLatin1Char('/') + NomFichier);
    if (!fichier.open(QIODevice::WriteOnly)) {
        erreur(contexte, fichier.errorString());
        return false;
    }
    const QSqlRecord record = q.record();
    const int colonnes = record.count() - 1; // the last one is the sale number for marking
    QStringList champs;
    for (int i = 0; i < colonnes; ++i)
        champs << record.fieldName(i);
    const int colonneDate = record.indexOf(QStringLiteral("LaDate"));
    QByteArray tampon = Windows1252::encoder(champs.join(QLatin1Char(';'))) + "\r\n";
    qint64 fait = 0;
    while (q.next()) {
        champs.clear();
        for (int i = 0; i < colonnes; ++i)
            champs << forme.texte(q.value(i), i == colonneDate);
        tampon += Windows1252::encoder(champs.join(QLatin1Char(';')));
        tampon += "\r\n";
        const qint64 vente = q.value(colonnes).toLongLong();
        if (ventes.isEmpty() || ventes.constLast() != vente)
            ventes.append(vente);
        if (++fait % PasProgression == 0) {
            fichier.write(tampon);
            tampon.clear();
            if (m_progression)
                m_progression(fait, qMax(total, fait));
        }
    }
    if (q.lastError().isValid()) {
        m_station.journal().EnregistrerErreur(contexte, Base::numeroErreur(q.lastError()), q.lastError().text());
        return false;
    }
    fichier.write(tampon);
    if (m_progression)
        m_progression(fait, fait);
    if (!archiverPrecedent(contexte))
        return false;
    if (!fichier.commit()) {
        erreur(contexte, fichier.errorString());
        return false;
    }
    return true;
}

// The file of the previous run, whatever the case of its name, is copied
// to today's archive (replacing one of the same name), then removed.
bool ExportConsommation::archiverPrecedent(const QString& contexte) const
{
    const QString precedent = FnVeradav::CheminFichier(dossierExport(), NomFichier);
    if (precedent.isEmpty())
        return true;
    const QString archive = dossierExport() + QLatin1Char('/') + NomArchives + QLatin1Char('/')
        + nomArchive(m_station.horloge().maintenant().date());
    const QString provisoire = archive + QStringLiteral(".tmp");
    QFile::remove(provisoire);
    if (!QFile::copy(precedent, provisoire)) {
        erreur(contexte, QStringLiteral("archive impossible: ") + archive);
        return false;
    }
    QFile::remove(archive);
    if (!QFile::rename(provisoire, archive)) {
        QFile::remove(provisoire);
        erreur(contexte, QStringLiteral("archive impossible: ") + archive);
        return false;
    }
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
    depot.nomDistant = FnVeradav::LireIniString(ini, section, QStringLiteral("NomFichierExport"), NomFichier, journal);
    depot.fichierLocal = fichier;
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
    auto echec = [&](const QSqlError& e) {
        m_station.journal().EnregistrerErreur(contexte, Base::numeroErreur(e), e.text());
        return false;
    };
    Transaction transaction(base);
    if (!transaction.active())
        return echec(base.connexion().lastError());
    QSqlQuery q(base.connexion());
    if (!q.prepare(QStringLiteral("UPDATE DetailVente SET TransfertOK = 1 WHERE NumVente = ? AND ") + condition))
        return echec(q.lastError());
    for (const qint64 vente : ventes) {
        q.bindValue(0, vente);
        if (!q.exec())
            return echec(q.lastError());
    }
    if (!transaction.valider())
        return echec(base.connexion().lastError());
    return true;
}

qint64 ExportConsommation::compter(const QString& requete) const
{
    // SQL Server refuses ORDER BY in a derived table: the count goes without it.
    QString sansTri = requete;
    const qsizetype tri = sansTri.lastIndexOf(QLatin1String("ORDER BY"), -1, Qt::CaseInsensitive);
    if (tri > 0)
        sansTri.truncate(tri);
    QSqlQuery q = m_station.base()->executer(QStringLiteral("SELECT COUNT(*) FROM (") + sansTri + QStringLiteral(") AS lignes"));
    return q.next() ? q.value(0).toLongLong() : 0;
}

void ExportConsommation::erreur(const QString& contexte, const QString& texte) const
{
    m_station.journal().EcrireErreur(contexte, texte);
}
