#pragma once

#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QString>

class Horloge;
class Minuterie;
class QProcess;

// Dial-up for the mail: the phonebook is the folder of ppp peers, an entry
// is brought up and down by commands ("pon ENTRY" / "poff ENTRY" by default;
// a NetworkManager site uses "nmcli connection up {entree}" and no link
// check). Dialling never blocks: ComposerRas reports through `composee`.
class RasFunction : public QObject
{
    Q_OBJECT

public:
    struct Reglages
    {
        QString annuaire = QStringLiteral("/etc/ppp/peers");
        QString composer = QStringLiteral("pon {entree}");
        QString raccrocher = QStringLiteral("poff {entree}");
        // Succeeds once the link is up; empty when the dial command itself
        // returns only then.
        QString verifierLien = QStringLiteral("test -e /sys/class/net/ppp0");
        int delaiSecondes = 60;
    };

    // How often the link check runs while dialling.
    static constexpr int IntervalleVerificationMs = 500;

    explicit RasFunction(Horloge& horloge, QObject* parent = nullptr);
    ~RasFunction() override;

    void setReglages(const Reglages& reglages) { m_reglages = reglages; }
    const Reglages& reglages() const { return m_reglages; }

    // The last phonebook entry, in name order, whose upper-cased name
    // contains the upper-cased text; empty when none does.
    QString ChercherEntreeRas(const QString& texte) const;
    // Runs the dial command, then waits for the link within the delay.
    // Emits composee with a connection handle, 0 when there is no link
    // (the half-open entry is hung up then).
    void ComposerRas(const QString& entree);
    // Starts the hang-up command of the connection; false when the handle
    // is unknown or the command cannot start.
    bool RaccrocherRas(int connexion);

signals:
    void composee(int connexion);

private:
    void numeroteurTermine(int code);
    void verifierLien();
    void echec();
    void reussite();
    QStringList commande(const QString& modele, const QString& entree) const;
    bool lancerDetache(const QString& modele, const QString& entree) const;

    Horloge& m_horloge;
    Reglages m_reglages;
    Minuterie* m_verification;
    QProcess* m_numeroteur = nullptr;
    QProcess* m_verificateur = nullptr;
    QString m_entree;
    QDateTime m_limite;
    int m_dernierHandle = 0;
    QMap<int, QString> m_connexions;
};
