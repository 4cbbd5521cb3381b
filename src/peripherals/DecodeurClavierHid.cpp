/*
 * Turns the raw input_event records of a keyboard-emulation badge reader into badge strings, and
 * builds such records from text for the demo and the tests. ajouter keeps in m_reste the bytes of
 * a record cut short, reads every whole record, and passes each key press to appui. appui keeps
 * the badge being typed, the stamp of the last press and an overflow flag from one call to the
 * next. frappes, evenement and codeTouche go the other way, and their records read back through
 * ajouter.
 */
#include "peripherals/DecodeurClavierHid.h"

#include <linux/input.h>

#include <algorithm>
#include <cstring>

namespace {

// The value of an EV_KEY record for a press. A release is 0 and a repeat another value, so only
// presses reach appui.
constexpr int ValeurAppui = 1;

// Key codes of the letters, in the order A to Z.
constexpr int Lettres[] = { KEY_A, KEY_B, KEY_C, KEY_D, KEY_E, KEY_F, KEY_G, KEY_H, KEY_I, KEY_J, KEY_K, KEY_L, KEY_M,
    KEY_N, KEY_O, KEY_P, KEY_Q, KEY_R, KEY_S, KEY_T, KEY_U, KEY_V, KEY_W, KEY_X, KEY_Y, KEY_Z };
// Key codes of the digits 0 to 9: the top row, then the numeric keypad.
constexpr int Chiffres[] = { KEY_0, KEY_1, KEY_2, KEY_3, KEY_4, KEY_5, KEY_6, KEY_7, KEY_8, KEY_9 };
// Keypad digits are only decoded, never produced: codeTouche always gives the top-row key.
constexpr int ChiffresPave[] = { KEY_KP0, KEY_KP1, KEY_KP2, KEY_KP3, KEY_KP4, KEY_KP5, KEY_KP6, KEY_KP7, KEY_KP8, KEY_KP9 };

// The time stamp in microseconds, within a range where differences cannot
// overflow (the stamps come from outside).
int64_t tempsUs(const input_event& e)
{
    // Clamping seconds to ±2^40 keeps seconds * 1000000 under about 1.1e18, so the stamp fits in
    // int64_t and the difference of two stamps stays under about 2.2e18.
    constexpr int64_t SecondesMax = int64_t(1) << 40;
    const int64_t secondes = std::clamp<int64_t>(e.time.tv_sec, -SecondesMax, SecondesMax);
    // tv_usec is held to 0..999999 so it cannot spill into another second; tv_sec 2 with tv_usec
    // 500000 gives 2500000.
    return secondes * 1000000 + std::clamp<int64_t>(e.time.tv_usec, 0, 999999);
}

} // namespace

DecodeurClavierHid::DecodeurClavierHid(int toucheFin, int64_t ecartMaxUs)
    : m_toucheFin(toucheFin)
    , m_ecartMaxUs(ecartMaxUs)
{
}

int DecodeurClavierHid::tailleEvenement()
{
    return int(sizeof(input_event));
}

QByteArray DecodeurClavierHid::evenement(int64_t tempsUs, uint16_t type, uint16_t code, int32_t valeur)
{
    input_event e {};
    // 2500000 µs splits into tv_sec 2 and tv_usec 500000.
    e.time.tv_sec = static_cast<time_t>(tempsUs / 1000000);
    e.time.tv_usec = static_cast<suseconds_t>(tempsUs % 1000000);
    e.type = type;
    e.code = code;
    e.value = valeur;
    return QByteArray(reinterpret_cast<const char*>(&e), sizeof e);
}

QByteArray DecodeurClavierHid::frappes(const QString& texte, int64_t depuisUs, int64_t ecartUs)
{
    QByteArray octets;
    int64_t temps = depuisUs;
    // Each character gives three records: a press at `temps`, then a release and a SYN_REPORT 1000
    // µs later. For "12\n" from 0 with ecartUs 20000, the presses fall at 0, 20000 and 40000. A
    // character with no key gets code 0, which caractere decodes as null.
    for (const QChar c : texte) {
        const uint16_t code = uint16_t(codeTouche(c));
        octets += evenement(temps, EV_KEY, code, ValeurAppui);
        octets += evenement(temps + 1000, EV_KEY, code, 0);
        octets += evenement(temps + 1000, EV_SYN, SYN_REPORT, 0);
        temps += ecartUs;
    }
    return octets;
}

// Lower-case letters and any other character give 0.
int DecodeurClavierHid::codeTouche(QChar caractere)
{
    if (caractere == QLatin1Char('\n'))
        return KEY_ENTER;
    if (caractere == QLatin1Char('\t'))
        return KEY_TAB;
    if (caractere >= QLatin1Char('0') && caractere <= QLatin1Char('9'))
        return Chiffres[caractere.unicode() - u'0'];
    if (caractere >= QLatin1Char('A') && caractere <= QLatin1Char('Z'))
        return Lettres[caractere.unicode() - u'A'];
    return 0;
}

// Linear search over the 36 key codes; a top-row digit and its keypad twin give the same digit.
QChar DecodeurClavierHid::caractere(int code)
{
    for (int i = 0; i < 10; ++i) {
        if (code == Chiffres[i] || code == ChiffresPave[i])
            return QChar(u'0' + i);
    }
    for (int i = 0; i < 26; ++i) {
        if (code == Lettres[i])
            return QChar(u'A' + i);
    }
    return {};
}

QStringList DecodeurClavierHid::ajouter(const QByteArray& octets)
{
    // Only whole records are consumed, and the tail stays for the next call. With 24-byte records,
    // 50 bytes decode two records and keep 2 bytes.
    m_reste += octets;
    QStringList badges;
    const qsizetype taille = tailleEvenement();
    qsizetype position = 0;
    for (; position + taille <= m_reste.size(); position += taille) {
        input_event e;
        // Copied out rather than cast, because bytes inside a QByteArray need not be aligned for
        // input_event.
        std::memcpy(&e, m_reste.constData() + position, sizeof e);
        if (e.type == EV_KEY && e.value == ValeurAppui)
            appui(tempsUs(e), e.code, badges);
    }
    m_reste.remove(0, position);
    return badges;
}

void DecodeurClavierHid::appui(int64_t tempsUs, int code, QStringList& badges)
{
    // Time stamps come from outside: a gap that overflows or runs backwards
    // is as good as a long one.
    const bool suite = tempsUs >= m_derniereTouche && tempsUs - m_derniereTouche <= m_ecartMaxUs;
    if (!suite) {
        m_badge.clear();
        m_tropLong = false;
    }
    m_derniereTouche = tempsUs;
    // The keypad Enter ends a badge only when the end key is Enter itself.
    const bool fin = code == m_toucheFin || (m_toucheFin == ToucheEntree && code == ToucheEntreePaveNumerique);
    // After an end key, the badge and the overflow flag are reset whether or not a badge was
    // given.
    if (fin) {
        // A badge longer than any is no badge, rather than its beginning.
        if (!m_badge.isEmpty() && !m_tropLong)
            badges << m_badge;
        m_badge.clear();
        m_tropLong = false;
        return;
    }
    const QChar c = caractere(code);
    if (c.isNull())
        return;
    // Once 64 characters are held, further ones only raise m_tropLong. The flag clears only at the
    // end key or after a gap, so a 65-character run gives no badge.
    if (m_badge.size() >= LongueurMax)
        m_tropLong = true;
    else
        m_badge += c;
}
