#pragma once

#include <QString>

class JournalErreurs;

// Section [Gestion] of automat.ini.
struct ParametresGestion
{
    static constexpr quint16 PortParDefaut = 8443;

    quint16 port = PortParDefaut; // Port
    QString adresse; // Adresse: empty listens on every address
    QString certificat; // Certificat: PEM file of the site's certificate
    QString cle; // Cle: its private key (PEM, no passphrase)
    int inactiviteMinutes = 30; // InactiviteMinutes: a session ends after this idle time

    // Missing or wrong keys keep their defaults; a wrong value is logged.
    static ParametresGestion lire(const QString& fichierIni, const JournalErreurs* journal);
};
