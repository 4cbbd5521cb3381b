#pragma once

#include "simulation/TerminalSimule.h"

// A key reader behind a pseudo-terminal, for the demo panel and the tests:
// it answers the wake-up and the select with one byte each and the memory
// read with the 17 bytes of the key in it (255 255 ... without a key).
class CleEuroKeySimulee : public TerminalSimule
{
    Q_OBJECT

public:
    static constexpr int LongueurMemoire = 17;

    explicit CleEuroKeySimulee(QObject* parent = nullptr);

    // A key whose number (bytes 10 to 13 of its memory) is `numero`.
    void insererCle(quint32 numero);
    void retirerCle();
    // The memory answer as it is, whatever its length.
    void setMemoire(const QByteArray& memoire) { m_memoire = memoire; }
    // A silent reader answers nothing.
    void setMuet(bool muet) { m_muet = muet; }
    bool cleInseree() const { return m_cleInseree; }

    // Every byte the station sent, in order.
    const QByteArray& recus() const { return m_recus; }

protected:
    void recevoir(const QByteArray& octets) override;

private:
    QByteArray m_memoire;
    QByteArray m_recus;
    bool m_muet = false;
    bool m_cleInseree = false;
    bool m_selectionnee = false;
};
