#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

// The far end of the demo's badge reader: a pseudo-terminal whose slave
// side the station opens as its serial port (COM1 of the demo folder), and
// whose master side receives the frames of the badges shown on the
// simulator panel, as a serial reader would send them.
class PresentateurBadges : public QObject
{
    Q_OBJECT

public:
    explicit PresentateurBadges(QObject* parent = nullptr);
    ~PresentateurBadges() override;

    bool estOuvert() const { return m_maitre >= 0; }
    // The device the station opens, e.g. /dev/pts/3.
    const QString& peripherique() const { return m_esclave; }
    QString erreur() const { return m_erreur; }

    // Sends a badge's frame followed by CR LF; false when it could not be written.
    bool presenter(const QString& trame);

private:
    int m_maitre = -1;
    QString m_esclave;
    QString m_erreur;
};
