/*
 * Wraps libsodium for the back office: Argon2id hashing at its interactive cost limits, checks
 * against stored hash texts, a dummy hash for unknown accounts, and random tokens. initialiser
 * must succeed before the rest is used.
 */
#include "gestion/MotDePasse.h"

#include <sodium.h>

namespace MotDePasse {

bool initialiser()
{
    return sodium_init() >= 0;
}

QByteArray hacher(const QString& motDePasse)
{
    const QByteArray clair = motDePasse.toUtf8();
    QByteArray hachage(crypto_pwhash_STRBYTES, '\0');
    if (crypto_pwhash_str_alg(hachage.data(), clair.constData(), static_cast<unsigned long long>(clair.size()),
            crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13)
        != 0)
        return {};
    // The library writes NUL-terminated text into a buffer of crypto_pwhash_STRBYTES bytes.
    // Cutting at the NUL keeps only the text, so a kept hash is shorter than that size, which
    // verifier checks.
    hachage.truncate(static_cast<int>(qstrlen(hachage.constData())));
    return hachage;
}

bool verifier(const QByteArray& hachage, const QString& motDePasse)
{
    if (hachage.isEmpty() || hachage.size() >= crypto_pwhash_STRBYTES)
        return false;
    const QByteArray clair = motDePasse.toUtf8();
    // crypto_pwhash_str_verify reads a NUL-terminated text: a QByteArray keeps one after its data.
    return crypto_pwhash_str_verify(hachage.constData(), clair.constData(), static_cast<unsigned long long>(clair.size()))
        == 0;
}

const QByteArray& hachageFactice()
{
    // Made once, on the first call, from 24 random bytes (32 base64 characters).
    static const QByteArray factice = hacher(QString::fromLatin1(jetonAleatoire(24)));
    return factice;
}

QByteArray jetonAleatoire(int octets)
{
    QByteArray brut(octets, '\0');
    randombytes_buf(brut.data(), static_cast<size_t>(brut.size()));
    return brut.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

} // namespace MotDePasse
