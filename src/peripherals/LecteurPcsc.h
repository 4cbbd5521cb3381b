#pragma once

#include "core/TypeLecteur.h"
#include "peripherals/ComportementLecteur.h"
#include "peripherals/NumeroUid.h"
#include "peripherals/SourceTrames.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class Station;

// The PC/SC contactless reader (reader kind 8) through pcscd. The reader is
// the first one whose name contains LecteurPCSC of [Badge] (empty: any
// reader); a card put on it is read once with GET DATA (FF CA 00 00 00) and
// its UID made into the badge number in the form FormeUID (HEX, HEXINV,
// DECINV). A card left on the reader is not read again until it is taken
// away. The daemon is a peer that may stop or hang: a thread of the reader
// watches it and reads the cards, and the service loop only takes the
// numbers it left. A reader unplugged or a daemon restarted is found again
// within a second of its return, with one log line for the loss and one for
// the return.
class LecteurPcsc : public SourceTrames
{
public:
    static constexpr TypeLecteur Type = static_cast<TypeLecteur>(8);
    static constexpr int AttenteEtatMs = 500;
    static constexpr int NouvelEssaiMs = 500;

    explicit LecteurPcsc(Station& station);
    ~LecteurPcsc() override;

    // Polled every 100 ms; the number made from the UID is the badge number.
    static ComportementLecteur comportement();

    // Reads the settings and looks for the reader; false (and logged) when
    // the settings are wrong, pcscd does not answer or has no such reader.
    bool initialiser();
    // The number of the next card read, empty when none is waiting.
    QString lireTrame() override;
    void fermer() override;

private:
    // What the thread knows of a reader's card: read or not, and the
    // reader's count of card events when it was seen (a card taken away and
    // another put on between two looks changes the count only). A new
    // daemon counts afresh: its first count is taken as it is.
    struct Carte
    {
        bool lue = false;
        bool compteurConnu = false;
        unsigned long compteur = 0;
    };

    void surveiller();
    bool etablirContexte();
    void libererContexte();
    // The readers of the context that match the setting; false and the
    // reason when there is none (or the daemon is gone).
    bool lecteurs(std::vector<std::string>& noms, long& code);
    static bool nouvelleCarte(Carte& carte, unsigned long etat);
    QByteArray lireUid(const std::string& lecteur);
    void perdu(const QString& raison);
    void retrouve();
    void publier(const QString& message);
    void patienter(int ms);

    Station& m_station;
    QString m_nom;
    NumeroUid::Forme m_forme = NumeroUid::Forme::Hexadecimal;

    std::thread m_fil;
    std::mutex m_mutex;
    std::condition_variable m_reveil;
    bool m_arret = false;
    long m_contexte = 0;
    bool m_contexteValide = false;
    std::deque<QString> m_messages;
    std::deque<QString> m_numeros;
    // Known only to the thread, with whether the reader is lost.
    std::map<std::string, unsigned long> m_etats;
    std::map<std::string, Carte> m_cartes;
    bool m_perdu = false;
};
