/*
 * Parses a settings file into lines that each keep their raw bytes, line end, decoded text and
 * encoding, so octets() can rebuild the file byte for byte. Every lookup goes through chercher. It
 * finds the first section whose name matches and records its header, its first matching key and
 * its last non-blank line. ecrire then rewrites the key line, inserts a key after that last line,
 * or appends a new section at the end, with bytes built by nouvelleLigne. enregistrer writes
 * octets() through QSaveFile.
 */
#include "core/FichierIni.h"

#include "core/Windows1252.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

namespace {

const QByteArray BomUtf8("\xEF\xBB\xBF");

bool blancAscii(QChar c)
{
    // Codes 9 to 13 are tab, line feed, vertical tab, form feed and carriage return.
    return c == QLatin1Char(' ') || (c >= QLatin1Char('\t') && c <= QLatin1Char('\r'));
}

bool estUtf8Valide(const QByteArray& octets)
{
    // A stateless decoder judges these bytes alone, and hasError reports any invalid sequence. The
    // decoded text itself is not needed.
    QStringDecoder decodeur(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString texte = decodeur.decode(octets);
    Q_UNUSED(texte);
    return !decodeur.hasError();
}

bool contientNonAscii(const QByteArray& octets)
{
    for (const char o : octets) {
        if (static_cast<unsigned char>(o) >= 0x80)
            return true;
    }
    return false;
}

// "[name]" with anything around; the name between '[' and the last ']'.
std::optional<QString> nomSection(const QString& texte)
{
    const QString t = FichierIni::rogner(texte);
    if (!t.startsWith(QLatin1Char('[')))
        return std::nullopt;
    // '[' sits at index 0, so fin < 1 only means no ']' at all. Example: "[ Box ] ;x" gives the
    // name "Box"; "[a]b]" gives "a]b".
    const qsizetype fin = t.lastIndexOf(QLatin1Char(']'));
    if (fin < 1)
        return std::nullopt;
    return FichierIni::rogner(t.mid(1, fin - 1));
}

struct Entree
{
    QString cle;
    QString valeur;
};

// "key = value"; comment lines (';') and lines without '=' are not keys.
std::optional<Entree> entree(const QString& texte)
{
    const QString t = FichierIni::rogner(texte);
    // The key is the text before the first '=', so a value may itself contain '='. An empty key is
    // rejected.
    if (t.startsWith(QLatin1Char(';')))
        return std::nullopt;
    const qsizetype egal = t.indexOf(QLatin1Char('='));
    if (egal < 0)
        return std::nullopt;
    const QString cle = FichierIni::rogner(t.left(egal));
    if (cle.isEmpty())
        return std::nullopt;
    return Entree { cle, FichierIni::rogner(t.mid(egal + 1)) };
}

bool memeNom(const QString& a, const QString& b)
{
    return FichierIni::rogner(a).compare(FichierIni::rogner(b), Qt::CaseInsensitive) == 0;
}

QString sansGuillemets(const QString& valeur)
{
    // Example: "'abc'" gives abc. Mismatched quotes, or a lone quote of size 1, are returned as
    // they are.
    if (valeur.size() >= 2 && valeur.front() == valeur.back()
        && (valeur.front() == QLatin1Char('"') || valeur.front() == QLatin1Char('\'')))
        return valeur.mid(1, valeur.size() - 2);
    return valeur;
}

} // namespace

QString FichierIni::rogner(const QString& texte)
{
    qsizetype debut = 0;
    qsizetype fin = texte.size();
    while (debut < fin && blancAscii(texte.at(debut)))
        ++debut;
    while (fin > debut && blancAscii(texte.at(fin - 1)))
        --fin;
    return texte.mid(debut, fin - debut);
}

bool FichierIni::charger(const QString& chemin, QString* erreur)
{
    // Reset first, so a missing file leaves an empty document rather than the lines of an earlier
    // load.
    m_lignes.clear();
    m_utf8 = false;
    m_bom = false;
    QFile fichier(chemin);
    if (!fichier.exists())
        return true;
    if (!fichier.open(QIODevice::ReadOnly)) {
        if (erreur)
            *erreur = fichier.errorString();
        return false;
    }
    chargerOctets(fichier.readAll());
    return true;
}

void FichierIni::chargerOctets(const QByteArray& donnees)
{
    m_lignes.clear();
    QByteArray octets = donnees;
    // The mark is stripped from the lines but remembered, so octets() writes it back; it also
    // makes the file count as UTF-8.
    m_bom = octets.startsWith(BomUtf8);
    if (m_bom)
        octets.remove(0, BomUtf8.size());
    m_utf8 = m_bom;

    qsizetype debut = 0;
    while (debut < octets.size()) {
        // Lines split on LF, and a CR just before it belongs to the line end. Text after the final
        // LF forms a last line with an empty end. A file ending in LF gets no extra empty line,
        // because the loop stops at the end of the bytes.
        const qsizetype saut = octets.indexOf('\n', debut);
        Ligne ligne;
        if (saut < 0) {
            ligne.contenu = octets.mid(debut);
            debut = octets.size();
        } else {
            // saut > debut keeps an empty line ("\n") from looking back into the previous line.
            const bool cr = saut > debut && octets.at(saut - 1) == '\r';
            ligne.contenu = octets.mid(debut, saut - debut - (cr ? 1 : 0));
            ligne.fin = cr ? QByteArray("\r\n") : QByteArray("\n");
            debut = saut + 1;
        }
        // Each line in its own encoding: a file edited on Linux may keep a
        // windows-1252 line (a scrambled password) beside UTF-8 ones.
        ligne.codage = !contientNonAscii(ligne.contenu) ? Codage::Ascii
            : estUtf8Valide(ligne.contenu)              ? Codage::Utf8
                                                        : Codage::Windows1252;
        // Once any line is UTF-8, the whole file counts as UTF-8 for new lines.
        m_utf8 = m_utf8 || ligne.codage == Codage::Utf8;
        ligne.texte = ligne.codage == Codage::Utf8 ? QString::fromUtf8(ligne.contenu) : Windows1252::decoder(ligne.contenu);
        m_lignes.append(ligne);
    }
}

FichierIni::Position FichierIni::chercher(const QString& section, const QString& cle) const
{
    Position position;
    for (qsizetype i = 0; i < m_lignes.size(); ++i) {
        const QString& texte = m_lignes.at(i).texte;
        if (const auto nom = nomSection(texte)) {
            // A header after the matching section ends the search, so duplicate sections further
            // down are ignored. Headers before the match are skipped.
            if (position.section >= 0)
                break; // end of the first matching section
            if (memeNom(*nom, section)) {
                position.section = i;
                position.derniere = i;
            }
            continue;
        }
        if (position.section < 0)
            continue;
        // New keys go after the last non-blank line, so blank lines separating sections stay after
        // the inserted key.
        if (!FichierIni::rogner(texte).isEmpty())
            position.derniere = i;
        // Only the first matching key counts; later duplicates are never read or written.
        if (position.cle < 0) {
            const auto e = entree(texte);
            if (e && memeNom(e->cle, cle))
                position.cle = i;
        }
    }
    return position;
}

std::optional<QString> FichierIni::valeur(const QString& section, const QString& cle) const
{
    const Position position = chercher(section, cle);
    if (position.cle < 0)
        return std::nullopt;
    // entree cannot fail here, because chercher matched a key on this same text.
    return sansGuillemets(entree(m_lignes.at(position.cle).texte)->valeur);
}

void FichierIni::ecrire(const QString& section, const QString& cle, const QString& valeur)
{
    const Position position = chercher(section, cle);
    // The line becomes "name=value", keeping the file's spelling of the name, its line end and its
    // encoding; the spacing around '=' is not kept.
    if (position.cle >= 0) {
        Ligne& ligne = m_lignes[position.cle];
        const QString nom = entree(ligne.texte)->cle; // kept as spelt in the file
        const QByteArray fin = ligne.fin;
        const Codage codage = ligne.codage;
        ligne = nouvelleLigne(nom + QLatin1Char('=') + valeur, codage);
        ligne.fin = fin;
        return;
    }
    // A new key uses the caller's spelling.
    const Ligne ligneCle = nouvelleLigne(cle + QLatin1Char('=') + valeur);
    if (position.section >= 0) {
        insererApres(position.derniere, ligneCle);
        return;
    }
    // Without the section, a header and then the key go after the last line. On an empty document
    // the index is -1, so both land from position 0.
    insererApres(m_lignes.size() - 1, nouvelleLigne(QLatin1Char('[') + section + QLatin1Char(']')));
    insererApres(m_lignes.size() - 1, ligneCle);
}

// A line keeps the encoding it had; an ASCII or new line takes the file's.
FichierIni::Ligne FichierIni::nouvelleLigne(const QString& texte, Codage codage) const
{
    // Example: a windows-1252 line rewritten with "é" stays windows-1252 even when the file has
    // UTF-8 lines.
    const bool utf8 = codage == Codage::Ascii ? m_utf8 : codage == Codage::Utf8;
    const QByteArray contenu = utf8 ? texte.toUtf8() : Windows1252::encoder(texte);
    // The encoding is recomputed from the bytes, so ASCII-only text is marked Ascii and follows
    // the file's encoding on its next rewrite.
    return Ligne { contenu, finParDefaut(), texte,
        !contientNonAscii(contenu) ? Codage::Ascii
            : utf8                 ? Codage::Utf8
                                   : Codage::Windows1252 };
}

void FichierIni::insererApres(qsizetype index, const Ligne& ligne)
{
    // A last line without a line end gets one first; otherwise octets() would join the new line
    // onto it.
    if (index >= 0 && m_lignes.at(index).fin.isEmpty())
        m_lignes[index].fin = finParDefaut();
    m_lignes.insert(index + 1, ligne);
}

QByteArray FichierIni::finParDefaut() const
{
    // The first line end in the file, or CR LF when no line has one.
    for (const Ligne& ligne : m_lignes) {
        if (!ligne.fin.isEmpty())
            return ligne.fin;
    }
    return QByteArrayLiteral("\r\n");
}

QByteArray FichierIni::octets() const
{
    QByteArray resultat = m_bom ? BomUtf8 : QByteArray();
    for (const Ligne& ligne : m_lignes)
        resultat += ligne.contenu + ligne.fin;
    return resultat;
}

bool FichierIni::enregistrer(const QString& chemin, QString* erreur) const
{
    // QSaveFile writes to a temporary file and commit() renames it into place. A short write or a
    // failed commit returns false with the error text, leaving the old file as it was.
    QSaveFile fichier(chemin);
    if (!fichier.open(QIODevice::WriteOnly)) {
        if (erreur)
            *erreur = fichier.errorString();
        return false;
    }
    const QByteArray contenu = octets();
    if (fichier.write(contenu) != contenu.size() || !fichier.commit()) {
        if (erreur)
            *erreur = fichier.errorString();
        return false;
    }
    return true;
}
