#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QSslSocket>
#include <QString>
#include <QStringList>

// The station's SMTP client: one plain-text message to one recipient per
// Envoie. The dialogue is driven by the socket's data arrivals, one arrival
// handled as one reply, each arrival moving the step forward (also when the
// reply does not match). Envoie returns at once; the caller learns what
// happens through the signals and closes the connection with FermerWinsock
// (no QUIT is sent). Everything on the wire is windows-1252.
//
// Beyond a plain connection, the dialogue may run over TLS: STARTTLS once
// the server has answered EHLO with it, or TLS from the first byte (port
// 465). Then EHLO replaces HELO and multi-line replies are read whole. The
// server's certificate is checked against the system's store plus the
// certificates given.
//
// Outside text never shapes the message: an address holding a control
// character or an angle bracket is refused, header texts lose their control
// characters, a non-ASCII subject or name is encoded as RFC 2047 asks, and
// the body is sent as it is. Replies are bounded (a line, a whole reply): a
// server that sends more fails the message.
class Email : public QObject
{
    Q_OBJECT

public:
    enum class Securite
    {
        Aucune,
        StartTls,
        TlsImplicite
    };

    // The error of a refused Envoie, numbered as the error log writes it.
    struct Erreur
    {
        qint64 numero = 0;
        QString description;
    };

    static constexpr qint64 ErreurArgument = 5;
    static constexpr qint64 ErreurFichier = 53;
    static constexpr qint64 ErreurTls = 10060;
    // Longest reply line, and longest reply (all its lines), in bytes.
    static constexpr qsizetype TailleMaxLigne = 2048;
    static constexpr qsizetype TailleMaxReponse = 64 * 1024;

    explicit Email(QObject* parent = nullptr);
    ~Email() override;

    QString SeveurSmtp() const { return m_serveur; }
    void setSeveurSmtp(const QString& serveur) { m_serveur = serveur; }

    // The login of the next messages: with `authentification` the dialogue
    // runs AUTH LOGIN with the base64 of the windows-1252 form of both.
    void setIdentifiants(bool authentification, const QString& utilisateur, const QString& motPasse);
    void setSecurite(Securite securite, const QList<QSslCertificate>& certificatsDeConfiance = {});
    // The instant the Date header gives; the system clock when not set.
    void setInstant(const QDateTime& instant) { m_instant = instant; }

    // Prepares the message, encodes the attachments and connects. False,
    // with nothing sent, for an address without "@" or an attachment that
    // cannot be read (see erreur()).
    bool Envoie(const QString& expediteur, const QString& destinataire, const QString& sujet, const QString& corps,
        int port);
    void PieceJointeAjout(const QString& chemin);
    void PieceJointeSuppr(const QString& chemin);
    void FermerWinsock();

    const Erreur& erreur() const { return m_erreur; }
    int EtapeDialogue() const { return m_etape; }
    // What the dialogue waits for from the server now ("réponse à RCPT TO", ...).
    QString attenteEnCours() const;
    int NbPiecesJointes() const { return static_cast<int>(m_piecesJointes.size()); }
    const QStringList& ListePiecesJointes() const { return m_piecesJointes; }

    // The UU-encoded block of one file ("begin 664 NAME" ... "end"); raises
    // Reponse and Encodage for each line. False when the file cannot be read.
    bool encoderUU(const QString& chemin, QString& sortie);

    // Lines starting with "." get a second one, so that no line of the
    // message ends it early.
    static QString doublerPoints(const QString& texte);
    // A header text without control characters; as RFC 2047 encoded-words
    // (UTF-8, base64) when it holds anything beyond printable ASCII.
    static QString texteEntete(const QString& texte);

signals:
    void Reponse(const QString& statut, const QString& reponse);
    void FichiersJoints(int nombre, const QString& liste);
    void Progression(qint32 envoyes, qint32 total, int pourcentage);
    void Encodage(bool enCours, const QString& fichier, int pourcentage);
    // The dialogue of the current message has ended: the server answered
    // the message block (accepte when with 250), refused a step, or the
    // connection failed. The caller may close at once.
    void dialogueTermine(bool accepte);
    // A whole reply came in: the server is alive, whatever it said.
    void reponseRecue();

private:
    enum class PhaseTls
    {
        Aucune,
        AttenteEhlo,
        AttenteStartTls,
        Negociation
    };

    void recevoir();
    void traiterReponse(const QString& reponse);
    void traiterPhaseTls(const QString& reponse);
    void chiffrementEtabli();
    void erreurSocket(QAbstractSocket::SocketError code);
    // The next complete reply (all its lines) waiting in m_tampon, or empty.
    QString extraireReponse();

    void envoyer(const QString& texte);
    void refuser(const QString& statut, const QString& reponse);
    void terminer(bool accepte);
    bool reponseTropLongue(const QString& donnees);
    QString entetes() const;
    QString blocMessage() const;
    QString ligneHelo() const;
    int pourcentage(qint64 compte) const;
    static bool correspond(const QString& reponse, int code);
    static QString nomAvantArobase(const QString& adresse);

    QSslSocket* m_socket;
    QString m_serveur;
    Securite m_securite = Securite::Aucune;
    PhaseTls m_phaseTls = PhaseTls::Aucune;
    bool m_authentification = false;
    QString m_utilisateur;
    QString m_motPasse;

    int m_etape = 0;
    QString m_adresseExpediteur;
    QString m_nomExpediteur;
    QString m_adresseDestinataire;
    QString m_nomDestinataire;
    QString m_sujet;
    QString m_corps;
    QStringList m_piecesJointes;
    QString m_textePiecesJointes;
    qint32 m_octetsTotal = 0;
    qint32 m_octetsEnvoyes = 0;
    QString m_tampon;
    QDateTime m_instant;
    QString m_idMessage;
    bool m_termine = false;
    Erreur m_erreur;
};
