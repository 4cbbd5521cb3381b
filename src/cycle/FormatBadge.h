#pragma once

#include <QString>

class JournalErreurs;
class Station;

// Where the badge number sits in a raw reader frame, and in which base.
// A format reads "HE-XXXXXXXX": a conversion code (PO as is, HE hexadecimal,
// DH decimal frame seen in hexadecimal), one separator, then a template of
// the frame where each "X" marks a character of the badge number.
class FormatBadge
{
public:
    // Parses a format text; any text is accepted. An unknown conversion code
    // leaves the format unset: badges are then never cut (empty numbers).
    void definir(const QString& format);

    // Reads FormatBadge of [Badge], or StructBadge of the company row when
    // the key is empty.
    void InitFormatBadge(const Station& station);

    // The badge number cut out of a frame; empty (and one log line) when the
    // frame does not fit the format.
    QString ExtraireNoBadge(const QString& trame, const JournalErreurs& journal) const;

    // The frame check of the service loop: at least 4 characters, the
    // expected first character, and neither "MULT" nor "ISO" in it.
    bool trameAcceptee(const QString& trame) const;

    bool estDefini() const { return m_defini; }
    int debut() const { return m_debut; }
    int LongueurBadge() const { return m_longueur; }
    const QString& PrefixeBadge() const { return m_prefixe; }
    bool hexadecimal() const { return m_hexadecimal; }
    bool decimalVersHexadecimal() const { return m_decimalVersHexadecimal; }

private:
    bool m_defini = false;
    int m_debut = 0; // 1-based position in the frame
    int m_longueur = 0;
    QString m_prefixe;
    bool m_hexadecimal = false;
    bool m_decimalVersHexadecimal = false;
};
