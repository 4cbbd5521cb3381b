#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>

// The badges a keyboard-emulation reader types, from the Linux input
// events (struct input_event records) of its device. A badge is the
// characters of the key presses before the end key (Enter by default), the
// events no more than ecartMaxUs apart by their own time stamps: a slower
// key starts the badge again (a person at a keyboard, or the rest of a
// badge cut short). Key releases, repeats and other keys count for nothing.
class DecodeurClavierHid
{
public:
    static constexpr int ToucheEntree = 28; // KEY_ENTER
    static constexpr int ToucheEntreePaveNumerique = 96; // KEY_KPENTER, ends a badge as Enter does
    static constexpr int64_t EcartMaxUsParDefaut = 50000;
    static constexpr int LongueurMax = 64;

    explicit DecodeurClavierHid(int toucheFin = ToucheEntree, int64_t ecartMaxUs = EcartMaxUsParDefaut);

    // The size of one event record on this machine.
    static int tailleEvenement();
    // One event record, as the kernel writes it.
    static QByteArray evenement(int64_t tempsUs, uint16_t type, uint16_t code, int32_t valeur);
    // The events of typing a text, as a reader does (for the demo and the
    // tests): a press and a release per character, `ecartUs` apart from
    // `depuisUs`; '\n' is Enter and '\t' Tab.
    static QByteArray frappes(const QString& texte, int64_t depuisUs, int64_t ecartUs);

    // Takes the next bytes of the device (records may be cut anywhere) and
    // gives the badges they complete, in order.
    QStringList ajouter(const QByteArray& octets);

    // The character of a digit or letter key (upper case), null for others.
    static QChar caractere(int code);
    // The key of a character (digits of the top row), 0 for none.
    static int codeTouche(QChar caractere);

private:
    void appui(int64_t tempsUs, int code, QStringList& badges);

    int m_toucheFin;
    int64_t m_ecartMaxUs;
    QByteArray m_reste;
    QString m_badge;
    int64_t m_derniereTouche = 0;
    bool m_tropLong = false;
};
