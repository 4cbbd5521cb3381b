#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// A Windows-style settings file held in memory, with the semantics of the
// Windows private-profile functions: section and key names compare
// case-insensitively once trimmed, values are trimmed, the first matching
// section and key win. Editing a key touches its line only; every other
// byte of the file (comments, blank lines, odd spacing, line ends) is kept.
//
// Each line is read as UTF-8 when it is valid UTF-8 with at least one
// non-ASCII character (edited on Linux), else as windows-1252: a file may
// mix both. A rewritten line keeps its own encoding; a new (or formerly
// ASCII) line is UTF-8 when the file has a UTF-8 line or a byte-order mark,
// else windows-1252, with the file's own line end (CR LF for a new file).
class FichierIni
{
public:
    // A missing file gives an empty document; false (with the reason) when
    // the file exists but cannot be read.
    bool charger(const QString& chemin, QString* erreur = nullptr);
    void chargerOctets(const QByteArray& octets);

    // The value as the platform returns it: trimmed, one pair of enclosing
    // quotes removed. Empty when the section or the key is missing.
    std::optional<QString> valeur(const QString& section, const QString& cle) const;

    // Creates the section or the key as needed; names are written as given.
    void ecrire(const QString& section, const QString& cle, const QString& valeur);

    QByteArray octets() const;
    // Atomic: a temporary file renamed over the old one.
    bool enregistrer(const QString& chemin, QString* erreur = nullptr) const;

    // The file has a UTF-8 line or a byte-order mark: new lines are UTF-8.
    bool estUtf8() const { return m_utf8; }

    // Removes the ASCII blanks (space, tab, line ends) at both ends only: a
    // no-break space (0xA0) may be part of a scrambled password.
    static QString rogner(const QString& texte);

private:
    enum class Codage
    {
        Ascii,
        Utf8,
        Windows1252,
    };

    struct Ligne
    {
        QByteArray contenu; // without its line end
        QByteArray fin; // "\r\n", "\n" or empty for a last line without one
        QString texte;
        Codage codage = Codage::Ascii;
    };

    struct Position
    {
        qsizetype section = -1; // header line, -1 when absent
        qsizetype cle = -1; // key line, -1 when absent
        qsizetype derniere = -1; // last non-blank line of the section
    };

    Position chercher(const QString& section, const QString& cle) const;
    Ligne nouvelleLigne(const QString& texte, Codage codage = Codage::Ascii) const;
    void insererApres(qsizetype index, const Ligne& ligne);
    QByteArray finParDefaut() const;

    QList<Ligne> m_lignes;
    bool m_utf8 = false;
    bool m_bom = false;
};
