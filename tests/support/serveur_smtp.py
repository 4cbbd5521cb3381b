#!/usr/bin/python3
"""A throw-away SMTP server for the mail tests, on aiosmtpd.

Listens on 127.0.0.1 at a free port and prints "PORT <n>" once ready.
Into the folder given with --sortie it writes, for connection k (from 1):
  client-k.bin   every byte the client sent, as received (after TLS)
and for message k (from 1):
  message-k.eml  the message as delivered (dot-stuffing undone)
  message-k.env  the envelope: the sender, then one recipient a line
With --delai-reponse S every reply (the greeting too) comes S seconds late;
with --defaut the server misbehaves: muet-data (takes the message, never
gives a verdict), coupure-data (drops the connection instead of the
verdict), lignes-sans-fin (a greeting of endless "220-" lines) or
octets-sans-fin (bytes without a line end). The endless ones stop after
64 MiB or when the client leaves.
Ends when its standard input closes.
"""

import argparse
import asyncio
import logging
import os
import ssl
import sys
import warnings

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


class Sortie:
    def __init__(self, dossier):
        self.dossier = dossier
        self.connexions = 0
        self.messages = 0

    def chemin(self, nom):
        return os.path.join(self.dossier, nom)


class Gestionnaire:
    def __init__(self, sortie, refuses, defaut):
        self.sortie = sortie
        self.refuses = {adresse.lower() for adresse in refuses}
        self.defaut = defaut

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.lower() in self.refuses:
            return "550 5.1.1 <%s>: Recipient address rejected" % address
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.sortie.messages += 1
        n = self.sortie.messages
        with open(self.sortie.chemin("message-%d.eml.tmp" % n), "wb") as f:
            f.write(envelope.original_content)
        with open(self.sortie.chemin("message-%d.env.tmp" % n), "w") as f:
            f.write("\n".join([envelope.mail_from] + envelope.rcpt_tos) + "\n")
        os.rename(self.sortie.chemin("message-%d.env.tmp" % n), self.sortie.chemin("message-%d.env" % n))
        os.rename(self.sortie.chemin("message-%d.eml.tmp" % n), self.sortie.chemin("message-%d.eml" % n))
        if self.defaut == "muet-data":
            await asyncio.sleep(3600)
        if self.defaut == "coupure-data":
            server.transport.close()
            return "421 closing"
        return "250 Message accepted for delivery"


def creer_protocole(options, sortie, gestionnaire, contexte_starttls):
    utilisateur = options.utilisateur.encode() if options.utilisateur is not None else None
    mot_passe = options.motpasse.encode("cp1252") if options.motpasse is not None else None

    def authentifier(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword) and auth_data.login == utilisateur
              and auth_data.password == mot_passe)
        return AuthResult(success=ok, handled=False)

    class SmtpEnregistre(SMTP):
        def connection_made(self, transport):
            if getattr(self, "fichier_client", None) is None:
                sortie.connexions += 1
                self.fichier_client = open(sortie.chemin("client-%d.bin" % sortie.connexions), "wb")
            super().connection_made(transport)

        def data_received(self, data):
            self.fichier_client.write(data)
            self.fichier_client.flush()
            super().data_received(data)

        async def push(self, status):
            if options.delai_reponse:
                await asyncio.sleep(options.delai_reponse)
            await super().push(status)

        # An older relay: AUTH is accepted after HELO, not only after EHLO.
        async def smtp_HELO(self, hostname):
            await super().smtp_HELO(hostname)
            self.session.extended_smtp = True

    def fabrique():
        return SmtpEnregistre(
            gestionnaire,
            hostname="relais.test",
            ident="Relais de test",
            tls_context=contexte_starttls,
            auth_require_tls=False,
            authenticator=authentifier if utilisateur is not None else None,
            auth_exclude_mechanism=["PLAIN"] if utilisateur is not None else None,
        )

    return fabrique


def contexte_serveur(options):
    contexte = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    contexte.load_cert_chain(options.certificat, options.cle)
    return contexte


class SansFin(asyncio.Protocol):
    """Greets with a flood: endless reply lines, or bytes without a line end."""

    def __init__(self, defaut):
        self.bloc = b"220-relais bavard\r\n" * 4096 if defaut == "lignes-sans-fin" else b"x" * 65536
        self.reste = 64 * 1024 * 1024

    def connection_made(self, transport):
        self.transport = transport
        transport.set_write_buffer_limits(high=256 * 1024)
        self.resume_writing()

    def pause_writing(self):
        self.en_pause = True

    def resume_writing(self):
        self.en_pause = False
        while not self.en_pause and self.reste > 0 and not self.transport.is_closing():
            self.transport.write(self.bloc)
            self.reste -= len(self.bloc)


async def principal(options):
    sortie = Sortie(options.sortie)
    gestionnaire = Gestionnaire(sortie, options.refuser, options.defaut)
    contexte_starttls = contexte_serveur(options) if options.mode == "starttls" else None
    contexte_implicite = contexte_serveur(options) if options.mode == "tls" else None
    boucle = asyncio.get_running_loop()
    if options.defaut in ("lignes-sans-fin", "octets-sans-fin"):
        fabrique = lambda: SansFin(options.defaut)
    else:
        fabrique = creer_protocole(options, sortie, gestionnaire, contexte_starttls)
    serveur = await boucle.create_server(fabrique, host="127.0.0.1", port=0, ssl=contexte_implicite)
    print("PORT %d" % serveur.sockets[0].getsockname()[1], flush=True)
    fin = boucle.create_future()
    boucle.add_reader(sys.stdin.fileno(), lambda: fin.done() or (not sys.stdin.buffer.read1(4096) and fin.set_result(None)))
    await fin
    serveur.close()


def lire_options():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sortie", required=True)
    parser.add_argument("--mode", choices=["clair", "starttls", "tls"], default="clair")
    parser.add_argument("--certificat")
    parser.add_argument("--cle")
    parser.add_argument("--utilisateur")
    parser.add_argument("--motpasse")
    parser.add_argument("--refuser", action="append", default=[])
    parser.add_argument("--delai-reponse", type=float, default=0)
    parser.add_argument("--defaut", choices=["muet-data", "coupure-data", "lignes-sans-fin", "octets-sans-fin"])
    return parser.parse_args()


if __name__ == "__main__":
    # Refused handshakes and logins are what some tests are about: no traces.
    warnings.simplefilter("ignore")
    logging.getLogger("mail.log").setLevel(logging.CRITICAL)
    asyncio.run(principal(lire_options()))
