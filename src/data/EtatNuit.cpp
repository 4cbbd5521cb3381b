/*
 * Keeps, in an ini file, one section per nightly task describing its last day: day, state, attempt
 * count, reason, start, end and next allowed attempt. A Programmes section holds each program's
 * opening day. commencer records the run as in progress and counts the attempt before the work
 * starts, and terminer records the outcome. aLancer reads the day's record to decide whether to
 * start, with a pause that doubles per attempt. commencer, terminer and ouvrir each save the whole
 * file, so a run cut short still leaves its "en cours" record behind.
 */
#include "data/EtatNuit.h"

#include <QStringList>

namespace {

const QString CleJour = QStringLiteral("Jour");
const QString CleEtat = QStringLiteral("Etat");
const QString CleEssais = QStringLiteral("Essais");
const QString CleRaison = QStringLiteral("Raison");
const QString CleDebut = QStringLiteral("Debut");
const QString CleFin = QStringLiteral("Fin");
const QString CleProchain = QStringLiteral("ProchainEssai");
const QString SectionProgrammes = QStringLiteral("Programmes");
// A reason is one line a person reads; the settings format caps values.
constexpr qsizetype LongueurRaison = 200;

// The order must match the Etat enumerators, because states are converted to and from their index
// in both directions.
const char* const NomsEtats[] = { "non commence", "en cours", "fait", "echec" };

EtatNuit::Etat lireEtat(const QString& texte)
{
    for (int i = 0; i < 4; ++i) {
        if (texte == QLatin1String(NomsEtats[i]))
            return static_cast<EtatNuit::Etat>(i);
    }
    // Unknown or empty text reads as NonCommence, so a damaged value lets the task run again.
    return EtatNuit::Etat::NonCommence;
}

QString texteInstant(const QDateTime& instant)
{
    // An invalid instant is stored as empty text, which reads back as invalid.
    return instant.isValid() ? instant.toString(Qt::ISODate) : QString();
}

QString uneLigne(QString texte)
{
    for (QChar& c : texte) {
        // Control characters such as newlines and tabs become spaces so the value stays on one
        // line, and simplified then collapses runs of spaces. Example: 250 characters become the
        // first 197 plus "...", for 200 in all.
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    }
    texte = texte.simplified();
    if (texte.size() > LongueurRaison)
        texte = texte.left(LongueurRaison - 3) + QStringLiteral("...");
    return texte;
}

} // namespace

EtatNuit::EtatNuit(const QString& fichier)
    : m_fichier(fichier)
{
    m_ini.charger(fichier);
}

EtatNuit::Fiche EtatNuit::derniere(const QString& tache) const
{
    auto valeur = [&](const QString& cle) { return m_ini.valeur(tache, cle).value_or(QString()); };
    Fiche f;
    f.jour = QDate::fromString(valeur(CleJour), Qt::ISODate);
    // With no readable day, a default Fiche is returned, the same as for a task never run.
    if (!f.jour.isValid())
        return {};
    f.etat = lireEtat(valeur(CleEtat));
    f.essais = valeur(CleEssais).toInt();
    f.raison = valeur(CleRaison);
    f.debut = QDateTime::fromString(valeur(CleDebut), Qt::ISODate);
    f.fin = QDateTime::fromString(valeur(CleFin), Qt::ISODate);
    f.prochainEssai = QDateTime::fromString(valeur(CleProchain), Qt::ISODate);
    return f;
}

EtatNuit::Fiche EtatNuit::fiche(const QString& tache, const QDate& jour) const
{
    const Fiche f = derniere(tache);
    // A record from an earlier day counts as nothing today, so a new day starts again from zero
    // attempts.
    return f.jour == jour ? f : Fiche {};
}

QDate EtatNuit::ouverture(const QString& programme) const
{
    return QDate::fromString(m_ini.valeur(SectionProgrammes, programme).value_or(QString()), Qt::ISODate);
}

qint64 EtatNuit::pauseApres(int essais)
{
    // Example: essais 1 shifts by 0, giving PauseInitialeS; essais 3 gives four times that. The
    // shift is capped at 16, and essais of 0 or less gives a shift of 0.
    return PauseInitialeS << qBound(0, essais - 1, 16);
}

bool EtatNuit::aLancer(const QString& tache, const QDateTime& maintenant) const
{
    const Fiche f = fiche(tache, maintenant.date());
    switch (f.etat) {
    case Etat::NonCommence:
        return true;
    case Etat::Fait:
        return false;
    case Etat::EnCours:
    case Etat::Echec:
        // A record still "en cours" may be a run that was interrupted, so it is retried once its
        // pause has passed, provided attempts remain.
        return f.essais < EssaisMax && maintenant >= f.prochainEssai;
    }
    return false;
}

bool EtatNuit::commencer(const QString& tache, const QDateTime& maintenant, QString& erreur)
{
    // Reading today's record continues today's attempt count; on a new day the count restarts at
    // 1.
    Fiche f = fiche(tache, maintenant.date());
    f.jour = maintenant.date();
    f.etat = Etat::EnCours;
    ++f.essais;
    f.debut = maintenant;
    f.fin = QDateTime();
    // What the next start reads if this run never ends.
    f.raison = QStringLiteral("en cours, ou interrompu avant sa fin");
    f.prochainEssai = maintenant.addSecs(pauseApres(f.essais));
    ecrireFiche(tache, f);
    return enregistrer(erreur);
}

bool EtatNuit::terminer(const QString& tache, const QDateTime& maintenant, bool reussi, const QString& raison, QString& erreur)
{
    // derniere, not fiche: a run that crosses midnight still ends its own record, keeping its
    // start day and attempt count.
    Fiche f = derniere(tache);
    f.etat = reussi ? Etat::Fait : Etat::Echec;
    f.raison = reussi ? QString() : uneLigne(raison);
    f.fin = maintenant;
    // After a failure, the pause is computed from the same attempt count that commencer used.
    f.prochainEssai = reussi ? QDateTime() : maintenant.addSecs(pauseApres(f.essais));
    ecrireFiche(tache, f);
    return enregistrer(erreur);
}

bool EtatNuit::ouvrir(const QString& programme, const QDate& jour, QString& erreur)
{
    // Records the program's opening day and saves the file at once.
    m_ini.ecrire(SectionProgrammes, programme, jour.toString(Qt::ISODate));
    return enregistrer(erreur);
}

void EtatNuit::ecrireFiche(const QString& tache, const Fiche& f)
{
    m_ini.ecrire(tache, CleJour, f.jour.toString(Qt::ISODate));
    m_ini.ecrire(tache, CleEtat, QLatin1String(NomsEtats[static_cast<int>(f.etat)]));
    m_ini.ecrire(tache, CleEssais, QString::number(f.essais));
    m_ini.ecrire(tache, CleRaison, f.raison);
    m_ini.ecrire(tache, CleDebut, texteInstant(f.debut));
    m_ini.ecrire(tache, CleFin, texteInstant(f.fin));
    m_ini.ecrire(tache, CleProchain, texteInstant(f.prochainEssai));
}

bool EtatNuit::enregistrer(QString& erreur)
{
    return m_ini.enregistrer(m_fichier, &erreur);
}

QString EtatNuit::texteEtat(Etat etat)
{
    return QLatin1String(NomsEtats[static_cast<int>(etat)]);
}

QStringList EtatNuit::resume(const QStringList& taches) const
{
    QStringList lignes;
    for (const QString& tache : taches) {
        const Fiche f = derniere(tache);
        if (!f.jour.isValid()) {
            lignes << tache + QStringLiteral(": never run");
            continue;
        }
        // The first arg fills %1 to %3 from the three strings; the following calls fill %4, %5 and
        // %6 in turn.
        QString ligne = QStringLiteral("%1: %2 on %3, attempt %4 of %5, started %6")
                            .arg(tache, texteEtat(f.etat), f.jour.toString(Qt::ISODate))
                            .arg(f.essais)
                            .arg(EssaisMax)
                            .arg(f.debut.time().toString(QStringLiteral("HH:mm:ss")));
        if (f.fin.isValid())
            ligne += QStringLiteral(", ended %1").arg(f.fin.time().toString(QStringLiteral("HH:mm:ss")));
        if (f.etat == Etat::Echec || f.etat == Etat::EnCours) {
            ligne += QStringLiteral(", reason: ") + f.raison;
            // Shows either when the next attempt is allowed or, once EssaisMax is reached, that
            // none is left today.
            ligne += f.essais < EssaisMax ? QStringLiteral(", next attempt from %1").arg(f.prochainEssai.toString(Qt::ISODate))
                                          : QStringLiteral(", no attempt left today");
        }
        lignes << ligne;
    }
    return lignes;
}
