#pragma once

#include <QByteArray>
#include <QString>

// Argon2id password hashes through libsodium, in its self-describing text
// form (algorithm, costs and salt inside), so costs may grow later without
// making stored hashes unreadable.
namespace MotDePasse {

// Initialises libsodium; false when the library cannot run (no entropy).
bool initialiser();
// The hash of `motDePasse`; empty when memory for the hash is lacking.
QByteArray hacher(const QString& motDePasse);
bool verifier(const QByteArray& hachage, const QString& motDePasse);
// A hash of a random password: verified against when an account is
// unknown, so the answer takes as long as for a known one.
const QByteArray& hachageFactice();
// `octets` random bytes from the system's generator, as URL-safe base64.
QByteArray jetonAleatoire(int octets = 32);

} // namespace MotDePasse
