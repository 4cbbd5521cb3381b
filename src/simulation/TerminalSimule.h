#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QSocketNotifier;

// The far end of a simulated serial reader: a pseudo-terminal whose slave
// side the station opens as its serial port and whose master side is driven
// here. What the station sends reaches recevoir() as soon as the event loop
// runs, so a station waiting for an answer (its waits keep events flowing)
// gets it from the same process.
class TerminalSimule : public QObject
{
    Q_OBJECT

public:
    explicit TerminalSimule(QObject* parent = nullptr);
    ~TerminalSimule() override;

    bool estOuvert() const { return m_maitre >= 0; }
    // The device the station opens, e.g. /dev/pts/3.
    const QString& peripherique() const { return m_esclave; }
    QString erreur() const { return m_erreur; }

    bool envoyer(const QByteArray& octets);

protected:
    virtual void recevoir(const QByteArray& octets) = 0;

private:
    void lire();

    int m_maitre = -1;
    int m_tenue = -1;
    QString m_esclave;
    QString m_erreur;
    QSocketNotifier* m_notificateur = nullptr;
};
