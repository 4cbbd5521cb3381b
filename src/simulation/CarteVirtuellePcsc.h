#pragma once

#include <QByteArray>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

// A contactless card on the virtual reader of pcscd's vpcd driver, for the
// demo and the tests. Presenting it connects to the driver's TCP port; the
// driver then sends messages of a 2-byte big-endian length and a payload: a
// 1-byte payload is a command (power off, on, reset, or 4: send the ATR),
// any longer one an APDU, answered with the response APDU. GET DATA
// (FF CA 00 00 00) answers the UID and 90 00. Closing the connection takes
// the card away. The card answers on a thread of its own: the reader that
// reads it may block its own thread meanwhile.
class CarteVirtuellePcsc
{
public:
    static constexpr uint16_t PortVpcd = 35963;

    explicit CarteVirtuellePcsc(uint16_t port = PortVpcd);
    ~CarteVirtuellePcsc();
    CarteVirtuellePcsc(const CarteVirtuellePcsc&) = delete;
    CarteVirtuellePcsc& operator=(const CarteVirtuellePcsc&) = delete;

    // Puts a card with this UID on the reader (the one on the reader before
    // is taken away first); false when the driver's port does not answer.
    bool presenter(const QByteArray& uid);
    void retirer();
    // GET DATA commands answered since the card was presented.
    int lectures() const { return m_lectures; }

    // What the card answers to one message of the driver; empty when a
    // command needs no answer.
    static QByteArray repondre(const QByteArray& message, const QByteArray& uid);

private:
    void servir(int connexion, QByteArray uid);

    uint16_t m_port;
    std::mutex m_mutex;
    int m_connexion = -1;
    std::thread m_fil;
    std::atomic<int> m_lectures { 0 };
};
