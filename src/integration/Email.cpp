/*
 * Runs an SMTP dialogue for one message at a time over a QSslSocket, driven entirely by the
 * socket's signals. Envoie validates the addresses, encodes the attachments, estimates the byte
 * total and connects. Each reply that recevoir delivers then advances m_etape through
 * traiterReponse, or goes through traiterPhaseTls while a STARTTLS upgrade is under way, and
 * chiffrementEtabli resumes the main dialogue once the handshake ends. Every outgoing text passes
 * through envoyer in windows-1252, which also reports progress against the estimated total.
 * refuser and terminer end the dialogue, so dialogueTermine is emitted at most once per Envoie.
 */
#include "integration/Email.h"

#include "core/Windows1252.h"

#include <QFile>
#include <QSslCipher>
#include <QSslConfiguration>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace {

// SMTP ends every command and header line with CR LF.
const QString FinLigne = QStringLiteral("\r\n");
// The message block leaves in slices of this many characters.
constexpr qsizetype TailleTranche = 50;
// Bytes in one UU-encoded line.
constexpr qsizetype OctetsParLigneUU = 45;

// AUTH LOGIN sends the windows-1252 bytes of the text in base64: "ab" gives "YWI=".
QString base64(const QString& texte)
{
    return QString::fromLatin1(Windows1252::encoder(texte).toBase64());
}

// One uuencode character: a 6-bit value from 0 to 63 becomes ' ' to '_', and a line length of 45
// gives 'M'. Spaces are turned into '`' later.
QChar caractereUU(int valeur)
{
    return QChar(32 + valeur);
}

// Bytes of UTF-8 in one encoded-word: its base64 (60 characters) and
// "=?UTF-8?B?" "?=" stay within the 75 RFC 2047 allows.
constexpr qsizetype OctetsParMotEncode = 45;

// Control characters are the C0 codes below 0x20 and DEL.
bool estControle(QChar c)
{
    return c.unicode() < 0x20 || c.unicode() == 0x7F;
}

// Each control character becomes a space, so the text keeps its length but cannot break a header
// or a command line.
QString sansControle(const QString& texte)
{
    QString propre;
    for (const QChar c : texte)
        propre += estControle(c) ? QLatin1Char(' ') : c;
    return propre;
}

// Characters that would end or split an address inside "<…>" or a command line.
bool adresseSure(const QString& adresse)
{
    return std::none_of(adresse.begin(), adresse.end(),
        [](QChar c) { return estControle(c) || c == QLatin1Char('<') || c == QLatin1Char('>'); });
}

// A display name: quoted as RFC 5322 asks, or encoded when not plain ASCII.
QString phrase(const QString& nom)
{
    // An encoded-word is returned bare, since RFC 2047 words may not stand inside a quoted string.
    // Plain text is quoted with backslash and quote escaped, so a"b becomes "a\"b".
    const QString texte = Email::texteEntete(nom);
    if (texte.startsWith(QLatin1String("=?")))
        return texte;
    QString echappe = texte;
    echappe.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + echappe + QLatin1Char('"');
}

// EHLO lists one extension per line after a four-character prefix such as "250-" or "250 ". mid(4)
// drops that prefix, so "250-STARTTLS\r" yields STARTTLS after trimming.
bool offreStartTls(const QString& reponse)
{
    const QStringList lignes = reponse.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return std::any_of(lignes.begin(), lignes.end(), [](const QString& ligne) {
        return ligne.mid(4).trimmed().toUpper().startsWith(QLatin1String("STARTTLS"));
    });
}

} // namespace

Email::Email(QObject* parent)
    : QObject(parent)
    , m_socket(new QSslSocket(this))
{
    // Socket signals are the only drivers of the dialogue: data arrival, the end of the TLS
    // handshake and failures.
    connect(m_socket, &QSslSocket::readyRead, this, &Email::recevoir);
    connect(m_socket, &QSslSocket::encrypted, this, &Email::chiffrementEtabli);
    connect(m_socket, &QSslSocket::errorOccurred, this, &Email::erreurSocket);
}

Email::~Email()
{
    // The socket is a child that is deleted after this destructor's body has run. Cutting its
    // connections keeps it from calling slots of a half-destroyed Email.
    m_socket->disconnect(this);
}

void Email::setIdentifiants(bool authentification, const QString& utilisateur, const QString& motPasse)
{
    m_authentification = authentification;
    m_utilisateur = utilisateur;
    m_motPasse = motPasse;
}

void Email::setSecurite(Securite securite, const QList<QSslCertificate>& certificatsDeConfiance)
{
    m_securite = securite;
    // The configuration starts from Qt's default, so the system CAs stay and the given
    // certificates are added to them.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(certificatsDeConfiance);
    m_socket->setSslConfiguration(configuration);
}

bool Email::Envoie(const QString& expediteur, const QString& destinataire, const QString& sujet, const QString& corps,
    int port)
{
    // Everything from the previous message is reset first: the encoding display, the attachment
    // text, the connection, the step, the TLS phase, the buffer and the error.
    emit Encodage(false, QString(), 0);
    m_textePiecesJointes.clear();
    FermerWinsock();
    m_etape = 0;
    m_phaseTls = PhaseTls::Aucune;
    m_tampon.clear();
    m_termine = false;
    m_erreur = {};

    // Both addresses go into "<…>" commands and headers, so each must contain "@" and nothing that
    // could close the brackets or end the line.
    for (const QString& adresse : { expediteur, destinataire }) {
        if (!adresse.contains(QLatin1Char('@'))) {
            m_erreur = { ErreurArgument, QStringLiteral("Adresse sans @: \"%1\"").arg(adresse) };
            return false;
        }
        if (!adresseSure(adresse)) {
            m_erreur = { ErreurArgument, QStringLiteral("Adresse invalide: \"%1\"").arg(sansControle(adresse)) };
            return false;
        }
    }
    if (m_securite != Securite::Aucune && !QSslSocket::supportsSsl()) {
        m_erreur = { ErreurTls, QStringLiteral("TLS indisponible sur cette station") };
        return false;
    }
    m_adresseExpediteur = expediteur;
    m_nomExpediteur = nomAvantArobase(expediteur);
    m_adresseDestinataire = destinataire;
    m_nomDestinataire = nomAvantArobase(destinataire);
    m_sujet = sujet;
    m_corps = corps;
    m_octetsEnvoyes = 0;
    // The Message-ID pairs a fresh UUID with the sender's domain, which is everything after the
    // last "@".
    m_idMessage = QStringLiteral("<%1@%2>").arg(QUuid::createUuid().toString(QUuid::WithoutBraces),
        expediteur.mid(expediteur.lastIndexOf(QLatin1Char('@')) + 1));

    // The total is an estimate used only for progress. It adds the character counts of the
    // commands, headers, body and terminator, plus 4. Attachments later add their encoded text
    // plus CR LF.
    m_octetsTotal = static_cast<qint32>(QStringLiteral("MAIL FROM: <%1>\r\n").arg(expediteur).size()
        + ligneHelo().size() + QStringLiteral("RCPT TO: <%1>\r\n").arg(destinataire).size()
        + QStringLiteral("DATA\r\n").size() + entetes().size() + corps.size() + QStringLiteral("\r\n.\r\n").size() + 4);

    // Attachments are encoded before connecting, so an unreadable file fails the call with nothing
    // sent.
    for (const QString& chemin : std::as_const(m_piecesJointes)) {
        if (!encoderUU(chemin, m_textePiecesJointes)) {
            m_erreur = { ErreurFichier, QStringLiteral("Piece jointe illisible: \"%1\"").arg(chemin) };
            return false;
        }
    }
    if (!m_piecesJointes.isEmpty())
        m_octetsTotal += static_cast<qint32>(m_textePiecesJointes.size() + 2);

    emit Progression(0, m_octetsTotal, 0);
    // Qt's read buffer is capped at the largest reply accepted, so a flooding server cannot make
    // it grow without bound.
    m_socket->setReadBufferSize(TailleMaxReponse);
    // Implicit TLS handshakes as soon as the connection opens. Otherwise the dialogue starts in
    // clear and may upgrade through STARTTLS.
    if (m_securite == Securite::TlsImplicite)
        m_socket->connectToHostEncrypted(m_serveur, static_cast<quint16>(port));
    else
        m_socket->connectToHost(m_serveur, static_cast<quint16>(port));
    return true;
}

void Email::PieceJointeAjout(const QString& chemin)
{
    m_piecesJointes.append(chemin);
    // The list is announced again, joined with commas, after each change.
    emit FichiersJoints(NbPiecesJointes(), m_piecesJointes.join(QLatin1Char(',')));
}

void Email::PieceJointeSuppr(const QString& chemin)
{
    if (m_piecesJointes.isEmpty())
        return;
    // Every occurrence of the path is removed, not only the first.
    m_piecesJointes.removeAll(chemin);
    emit FichiersJoints(NbPiecesJointes(), m_piecesJointes.join(QLatin1Char(',')));
}

void Email::FermerWinsock()
{
    // A connection we close ourselves is no error to report.
    const QSignalBlocker bloque(m_socket);
    // abort drops the connection at once, without waiting for pending writes. With the socket's
    // signals blocked, none of the slots react to it.
    m_socket->abort();
    m_tampon.clear();
}

void Email::recevoir()
{
    const QString donnees = Windows1252::decoder(m_socket->readAll());
    if (donnees.isEmpty())
        return;
    // Without TLS, each arrival is taken as one whole reply: it is checked for size and handled at
    // once.
    if (m_securite == Securite::Aucune) {
        if (reponseTropLongue(donnees))
            return;
        emit reponseRecue();
        traiterReponse(donnees);
        return;
    }
    // Over TLS the server is a modern one: its replies may span lines and arrivals.
    m_tampon += donnees;
    // One arrival may hold several replies, or part of one. Every complete reply is handled in
    // order, and the unfinished rest stays in m_tampon for the next arrival.
    for (QString reponse = extraireReponse(); !reponse.isEmpty(); reponse = extraireReponse()) {
        emit reponseRecue();
        if (m_phaseTls != PhaseTls::Aucune)
            traiterPhaseTls(reponse);
        else
            traiterReponse(reponse);
    }
    // Only the incomplete rest is checked here, so a server that never ends a reply is still
    // stopped.
    reponseTropLongue(m_tampon);
}

// A reply, or the part of one still waiting for its end, past the limits:
// the server is not one to talk to. The message fails; nothing more is kept.
bool Email::reponseTropLongue(const QString& donnees)
{
    // Example: 3000 characters with no line feed exceed TailleMaxLigne (2048) and fail, even
    // though the whole stays under TailleMaxReponse.
    bool tropLongue = donnees.size() > TailleMaxReponse;
    for (qsizetype debut = 0; !tropLongue && debut < donnees.size();) {
        const qsizetype fin = donnees.indexOf(QLatin1Char('\n'), debut);
        tropLongue = (fin < 0 ? donnees.size() : fin) - debut > TailleMaxLigne;
        debut = fin < 0 ? donnees.size() : fin + 1;
    }
    if (!tropLongue)
        return false;
    // The buffer is dropped so that later arrivals are not appended to the rejected text.
    m_tampon.clear();
    refuser(QStringLiteral("Réponse du serveur trop longue (plus de %1 octets par ligne ou %2 en tout) en attente de %3")
                .arg(TailleMaxLigne)
                .arg(TailleMaxReponse)
                .arg(attenteEnCours()),
        sansControle(donnees.left(80)) + QStringLiteral("...\r\n"));
    return true;
}

QString Email::attenteEnCours() const
{
    // A TLS phase in progress takes precedence over the step.
    switch (m_phaseTls) {
    case PhaseTls::AttenteEhlo:
        return QStringLiteral("la réponse à EHLO");
    case PhaseTls::AttenteStartTls:
        return QStringLiteral("la réponse à STARTTLS");
    case PhaseTls::Negociation:
        return QStringLiteral("la négociation TLS");
    case PhaseTls::Aucune:
        break;
    }
    // m_etape has already moved past the reply last handled, so it names what comes next. Without
    // authentication, step 0 jumps straight to 4, which is why step 4 then means the HELO reply.
    switch (m_etape) {
    case 0:
        return QStringLiteral("l'accueil du serveur");
    case 1:
        return QStringLiteral("la réponse à HELO");
    case 2:
        return QStringLiteral("la réponse à AUTH LOGIN");
    case 3:
        return QStringLiteral("la réponse à l'utilisateur");
    case 4:
        return m_authentification ? QStringLiteral("la réponse au mot de passe") : QStringLiteral("la réponse à HELO");
    case 5:
        return QStringLiteral("la réponse à MAIL FROM");
    case 6:
        return QStringLiteral("la réponse à RCPT TO");
    case 7:
        return QStringLiteral("la réponse à DATA");
    default:
        return QStringLiteral("la réponse au message");
    }
}

QString Email::extraireReponse()
{
    qsizetype debut = 0;
    for (;;) {
        // A line whose fourth character is "-" announces more lines; any other line, including one
        // shorter than four characters, ends the reply. Example: "250-a\r\n250 b\r\n" comes out
        // whole, while "250-a\r\n" alone leaves the buffer untouched and returns empty.
        const qsizetype fin = m_tampon.indexOf(QLatin1Char('\n'), debut);
        if (fin < 0)
            return {};
        const QString ligne = m_tampon.mid(debut, fin - debut);
        debut = fin + 1;
        if (ligne.size() < 4 || ligne.at(3) != QLatin1Char('-')) {
            const QString reponse = m_tampon.left(debut);
            m_tampon.remove(0, debut);
            return reponse;
        }
    }
}

void Email::traiterReponse(const QString& reponse)
{
    // The step is read before it moves, so m_etape advances even when the reply is refused.
    // Without authentication, step 0 adds 3 more and lands on 4: the HELO reply is then checked by
    // case 4, and the AUTH LOGIN steps are skipped.
    const int etape = m_etape;
    if (etape == 0 && !m_authentification)
        m_etape += 3;
    ++m_etape;

    switch (etape) {
    case 0:
        if (!correspond(reponse, 220))
            return refuser(reponse, reponse);
        // For STARTTLS the step goes back to 0, and replies go to traiterPhaseTls until the
        // handshake ends. chiffrementEtabli then sets the step.
        if (m_securite == Securite::StartTls) {
            m_phaseTls = PhaseTls::AttenteEhlo;
            m_etape = 0;
        }
        envoyer(ligneHelo());
        emit Reponse(QStringLiteral("Connection"), reponse);
        return;
    case 1:
        if (!correspond(reponse, 250))
            return refuser(reponse, reponse);
        envoyer(QStringLiteral("AUTH LOGIN \r\n"));
        emit Reponse(QStringLiteral("Authentification..."), reponse);
        return;
    case 2:
        if (!correspond(reponse, 334))
            return refuser(reponse, reponse);
        envoyer(base64(m_utilisateur) + FinLigne);
        emit Reponse(QStringLiteral("User..."), reponse);
        return;
    case 3:
        if (!correspond(reponse, 334))
            return refuser(reponse, reponse);
        envoyer(base64(m_motPasse) + FinLigne);
        emit Reponse(QStringLiteral("password..."), reponse);
        return;
    case 4:
        // Step 4 accepts 250 as the HELO reply when there is no login, or 235 for a successful
        // login.
        if (!correspond(reponse, 250) && !correspond(reponse, 235))
            return refuser(reponse, reponse);
        envoyer(QStringLiteral("MAIL FROM: <%1>\r\n").arg(m_adresseExpediteur));
        emit Reponse(QStringLiteral("Connecté..."), reponse);
        return;
    case 5:
        if (!correspond(reponse, 250))
            return refuser(reponse, reponse);
        envoyer(QStringLiteral("RCPT TO: <%1>\r\n").arg(m_adresseDestinataire));
        emit Reponse(QStringLiteral("Mail From accepté..."), reponse);
        return;
    case 6:
        if (!correspond(reponse, 250))
            return refuser(QStringLiteral("Le serveur n'est pas open relay ou alors le destinataire est inconnu"), reponse);
        envoyer(QStringLiteral("DATA\r\n"));
        emit Reponse(QStringLiteral("RCPT est accepté"), reponse);
        return;
    case 7:
        // Without the go-ahead the message text would be read as commands.
        if (!correspond(reponse, 354))
            return refuser(reponse, reponse);
        envoyer(blocMessage());
        emit Reponse(QStringLiteral("Envoie Email en cours..."), reponse);
        return;
    case 8:
        // The server's verdict on the message: the only proof it was taken.
        if (!correspond(reponse, 250))
            return refuser(reponse, reponse);
        emit Reponse(QStringLiteral("Email accepté"), reponse);
        return terminer(true);
    // Replies that arrive after the verdict change nothing.
    default:
        return;
    }
}

void Email::traiterPhaseTls(const QString& reponse)
{
    switch (m_phaseTls) {
    case PhaseTls::AttenteEhlo:
        // A server that does not answer 250, or does not list STARTTLS, fails the message; the
        // dialogue does not go on in clear.
        if (!correspond(reponse, 250) || !offreStartTls(reponse)) {
            m_phaseTls = PhaseTls::Aucune;
            return refuser(QStringLiteral("Le serveur ne propose pas STARTTLS"), reponse);
        }
        m_phaseTls = PhaseTls::AttenteStartTls;
        envoyer(QStringLiteral("STARTTLS\r\n"));
        emit Reponse(QStringLiteral("STARTTLS..."), reponse);
        return;
    case PhaseTls::AttenteStartTls:
        if (!correspond(reponse, 220)) {
            m_phaseTls = PhaseTls::Aucune;
            return refuser(reponse, reponse);
        }
        m_phaseTls = PhaseTls::Negociation;
        // The socket's encrypted signal then calls chiffrementEtabli. Replies that arrive
        // meanwhile fall into the Negociation case and are ignored.
        m_socket->startClientEncryption();
        return;
    case PhaseTls::Negociation:
    case PhaseTls::Aucune:
        return;
    }
}

void Email::chiffrementEtabli()
{
    const QSslCipher chiffre = m_socket->sessionCipher();
    emit Reponse(QStringLiteral("Connexion chiffrée"), chiffre.protocolString() + QLatin1Char(' ') + chiffre.name());
    // With implicit TLS the phase is Aucune: the greeting has yet to come, and step 0 handles it.
    if (m_phaseTls != PhaseTls::Negociation)
        return;
    // The server forgets everything said before the handshake: greet it again.
    m_phaseTls = PhaseTls::Aucune;
    // Step 1 expects the EHLO reply before AUTH LOGIN; step 4 expects it before MAIL FROM.
    m_etape = m_authentification ? 1 : 4;
    envoyer(ligneHelo());
}

void Email::erreurSocket(QAbstractSocket::SocketError code)
{
    // Once the dialogue has ended, a later socket error, such as the server closing, is not
    // reported.
    if (m_termine)
        return;
    emit Reponse(m_socket->errorString(),
        QStringLiteral("%1 (en attente de %2)").arg(static_cast<int>(code)).arg(attenteEnCours()));
    terminer(false);
}

void Email::envoyer(const QString& texte)
{
    m_socket->write(Windows1252::encoder(texte));
    // Only the message block holds a blank line, the one ending the headers. It is reported in
    // slices of TailleTranche characters and then as complete. Other commands are reported one
    // character at a time and add their length plus one to the count.
    if (texte.contains(QLatin1String("\r\n\r\n"))) {
        for (qsizetype debut = 0; debut < texte.size(); debut += TailleTranche) {
            const qint64 compte = debut + 1 + m_octetsEnvoyes;
            emit Progression(static_cast<qint32>(compte), m_octetsTotal, pourcentage(compte));
        }
        m_octetsEnvoyes = m_octetsTotal;
        emit Progression(m_octetsTotal, m_octetsTotal, 100);
        return;
    }
    for (qsizetype i = 1; i <= texte.size(); ++i) {
        const qint64 compte = m_octetsEnvoyes + i;
        emit Progression(static_cast<qint32>(compte), m_octetsTotal, pourcentage(compte));
    }
    m_octetsEnvoyes += static_cast<qint32>(texte.size() + 1);
}

void Email::refuser(const QString& statut, const QString& reponse)
{
    emit Reponse(statut, reponse);
    terminer(false);
}

void Email::terminer(bool accepte)
{
    // dialogueTermine is emitted at most once per Envoie, whatever fails afterwards.
    if (m_termine)
        return;
    m_termine = true;
    emit dialogueTermine(accepte);
}

// Subject last, right before the blank line, as older readers of these
// mails expect it.
QString Email::entetes() const
{
    // An instant given through setInstant fixes the Date header; otherwise the clock is read when
    // the headers are built.
    const QDateTime instant = m_instant.isValid() ? m_instant : QDateTime::currentDateTime();
    // The declared charset and 8bit encoding match what envoyer puts on the wire.
    return QStringLiteral("From: %1 <%2>\r\nTo: %3 <%4>\r\nDate: %5\r\nMessage-ID: %6\r\nMIME-Version: 1.0\r\n"
                          "Content-Type: text/plain; charset=windows-1252\r\nContent-Transfer-Encoding: 8bit\r\n"
                          "Subject: %7\r\n\r\n")
        .arg(phrase(m_nomExpediteur), m_adresseExpediteur, phrase(m_nomDestinataire), m_adresseDestinataire,
            instant.toString(Qt::RFC2822Date), m_idMessage, texteEntete(m_sujet));
}

QString Email::texteEntete(const QString& texte)
{
    const QString propre = sansControle(texte);
    // Once the control characters are removed, text made only of characters below 0x7F is
    // printable ASCII and is kept as it is.
    const bool ascii = std::all_of(propre.begin(), propre.end(), [](QChar c) { return c.unicode() < 0x7F; });
    if (ascii)
        return propre;
    // Whole characters per word: a word never ends inside a UTF-8 sequence.
    QStringList mots;
    QByteArray mot;
    // Example: thirty "é", at two UTF-8 bytes each. 22 of them fit in one word (44 bytes); a 23rd
    // would make 46, so a second word takes the last 8. Words are joined by CR LF and a space,
    // which folds the header line.
    for (const char32_t point : propre.toUcs4()) {
        const QByteArray octets = QString::fromUcs4(&point, 1).toUtf8();
        if (mot.size() + octets.size() > OctetsParMotEncode) {
            mots << QStringLiteral("=?UTF-8?B?") + QString::fromLatin1(mot.toBase64()) + QStringLiteral("?=");
            mot.clear();
        }
        mot += octets;
    }
    mots << QStringLiteral("=?UTF-8?B?") + QString::fromLatin1(mot.toBase64()) + QStringLiteral("?=");
    return mots.join(QStringLiteral("\r\n "));
}

QString Email::blocMessage() const
{
    QString bloc = entetes();
    // The attachments' uuencoded text comes before the body, right after the blank line that
    // closes the headers.
    if (!m_piecesJointes.isEmpty())
        bloc += m_textePiecesJointes + FinLigne;
    bloc += m_corps + FinLigne;
    // The body ends with CR LF, so the added ".\r\n" completes the CR LF . CR LF terminator that
    // DATA waits for.
    return doublerPoints(bloc) + QStringLiteral(".\r\n");
}

QString Email::doublerPoints(const QString& texte)
{
    QString resultat = texte;
    // Example: "a\r\n.b" becomes "a\r\n..b", and the server strips the extra dot.
    resultat.replace(QLatin1String("\n."), QLatin1String("\n.."));
    if (resultat.startsWith(QLatin1Char('.')))
        resultat.prepend(QLatin1Char('.'));
    return resultat;
}

QString Email::ligneHelo() const
{
    // EHLO is needed over TLS so that the server lists its extensions, STARTTLS among them. The
    // SMTP server's host name is sent as the argument.
    const QString commande = m_securite == Securite::Aucune ? QStringLiteral("HELO ") : QStringLiteral("EHLO ");
    return commande + m_serveur + FinLigne;
}

int Email::pourcentage(qint64 compte) const
{
    if (m_octetsTotal <= 0)
        return 0;
    // The result is rounded and capped at 100: 50 of 200 gives 25. A total of zero or less gives
    // 0.
    return std::min(100, static_cast<int>(std::lround(static_cast<double>(compte) * 100.0 / m_octetsTotal)));
}

bool Email::correspond(const QString& reponse, int code)
{
    bool ok = false;
    // Only the first three characters count: "250-SIZE" matches 250, while "25" alone never
    // matches.
    const int valeur = reponse.left(3).trimmed().toInt(&ok);
    return ok && valeur == code;
}

QString Email::nomAvantArobase(const QString& adresse)
{
    // Returns the local part: "ventes@site" gives "ventes". An address without "@" is returned
    // whole.
    return adresse.left(adresse.indexOf(QLatin1Char('@')));
}

bool Email::encoderUU(const QString& chemin, QString& sortie)
{
    QFile fichier(chemin);
    if (!fichier.open(QIODevice::ReadOnly))
        return false;
    const QByteArray octets = fichier.readAll();
    // A read error after the file has opened also fails the attachment.
    if (fichier.error() != QFileDevice::NoError)
        return false;

    // The name written in the begin line is the part after the last "/" or "\".
    const qsizetype separateur = std::max(chemin.lastIndexOf(QLatin1Char('\\')), chemin.lastIndexOf(QLatin1Char('/')));
    const QString nom = chemin.mid(separateur + 1);
    sortie += QStringLiteral("begin 664 ") + nom + FinLigne;

    // Full lines of 45 bytes, then the rest. A length that is a multiple of
    // 45 gets no empty data line: with the closing "`" it would make two
    // empty lines, and uudecode stops at the first one and finds no "end".
    const qsizetype longueur = octets.size();
    // The number of lines is rounded up: 100 bytes make three lines of 45, 45 and 10. An empty
    // file makes none, which leaves only begin, "`" and end.
    const qsizetype lignes = (longueur + OctetsParLigneUU - 1) / OctetsParLigneUU;
    for (qsizetype i = 1; i <= lignes; ++i) {
        QByteArray groupe = octets.mid((i - 1) * OctetsParLigneUU, OctetsParLigneUU);
        const qsizetype taille = groupe.size();
        // The last group is padded to whole triplets. Its length character still gives the real
        // byte count: 10 gives '*'.
        while (groupe.size() % 3 != 0)
            groupe.append(' ');
        QString ligne(caractereUU(static_cast<int>(taille)));
        for (qsizetype j = 0; j < groupe.size(); j += 3) {
            const auto b1 = static_cast<unsigned char>(groupe.at(j));
            const auto b2 = static_cast<unsigned char>(groupe.at(j + 1));
            const auto b3 = static_cast<unsigned char>(groupe.at(j + 2));
            // The 24 bits of each triplet become four 6-bit values, most significant first.
            ligne += caractereUU(b1 / 4);
            ligne += caractereUU((b1 & 3) * 16 + b2 / 16);
            ligne += caractereUU((b2 & 15) * 4 + b3 / 64);
            ligne += caractereUU(b3 & 63);
        }
        // Value 0 would be a space, which mail transfer may strip at the end of a line; uudecode
        // also reads "`" as 0.
        ligne.replace(QLatin1Char(' '), QLatin1Char('`'));
        sortie += ligne + FinLigne;
        emit Reponse(QStringLiteral("EncodageUU en cours"), QStringLiteral("Préparation de(s) fichier(s)"));
        // Progress for the file: line i of lignes, as a percentage.
        emit Encodage(true, nom, static_cast<int>(i * 100 / lignes));
    }
    sortie += QStringLiteral("`\r\nend\r\n");
    emit Encodage(false, nom, 100);
    return true;
}
