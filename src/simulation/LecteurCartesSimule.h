#pragma once

#include "simulation/TerminalSimule.h"

#include <QStringList>

// A motorised card reader behind a pseudo-terminal, for the demo panel and
// the tests. It checks each command frame (a wrong check byte gets NAK),
// accepts it with DLE ACK and sends the answer after DLE ENQ: the code's
// first two characters, "P" or "N", then what the station reads at its
// positions (card flag at the ninth character of the status, card number
// at characters 11 to 16 of a read).
class LecteurCartesSimule : public TerminalSimule
{
    Q_OBJECT

public:
    explicit LecteurCartesSimule(QObject* parent = nullptr);

    // A card with a six-digit number; `lisible` false makes every read fail.
    void insererCarte(const QString& numero, bool lisible = true);
    void retirerCarte();
    bool carteInseree() const { return m_carte; }

    // The next `nombre` frames are refused with NAK, however correct.
    void refuserProchaines(int nombre) { m_refus = nombre; }
    // After a read, the card is taken back at the `etats`-th status request
    // (0: never; the employee forgets it).
    void retirerApresEtats(int etats) { m_retraitApres = etats; }
    void setMuet(bool muet) { m_muet = muet; }

    // Command texts received in order ("C11", ...), one per frame sent,
    // refused ones included, and "EOT" for each DLE EOT.
    const QStringList& commandes() const { return m_commandes; }

protected:
    void recevoir(const QByteArray& octets) override;

private:
    void traiterTrame(const QByteArray& texte, char controle);
    QByteArray reponse(const QByteArray& texte);

    QByteArray m_tampon;
    QByteArray m_derniere;
    QStringList m_commandes;
    QString m_numero;
    bool m_carte = false;
    bool m_lisible = true;
    bool m_muet = false;
    bool m_lue = false;
    int m_refus = 0;
    int m_retraitApres = 0;
    int m_etatsDepuisLecture = 0;
};
