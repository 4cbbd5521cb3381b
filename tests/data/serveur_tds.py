#!/usr/bin/env python3
"""A SQL Server stand-in that only takes log-ins: it answers the TDS
pre-login (no encryption), reads the LOGIN7 packet, prints the user, the
password and the database it carried as one JSON line per log-in on
standard output, then drops the connection. Prints "PORT n" first."""
import json
import socket
import struct
import sys


def lire_paquet(connexion):
    entete = b""
    while len(entete) < 8:
        morceau = connexion.recv(8 - len(entete))
        if not morceau:
            return None, b""
        entete += morceau
    type_paquet, _, longueur = struct.unpack(">BBH", entete[:4])
    corps = b""
    while len(corps) < longueur - 8:
        morceau = connexion.recv(longueur - 8 - len(corps))
        if not morceau:
            return None, b""
        corps += morceau
    return type_paquet, corps


def reponse_prelogin():
    # VERSION (6 bytes) and ENCRYPTION = not supported, then the terminator.
    options = struct.pack(">BHH", 0x00, 11, 6) + struct.pack(">BHH", 0x01, 17, 1) + b"\xff"
    donnees = options + b"\x0f\x00\x07\xd0\x00\x00" + b"\x02"
    return struct.pack(">BBHHBB", 0x04, 0x01, 8 + len(donnees), 0, 1, 0) + donnees


def texte(login, position, brouille=False):
    decalage, longueur = struct.unpack("<HH", login[position:position + 4])
    octets = bytearray(login[decalage:decalage + 2 * longueur])
    if brouille:
        # The password is sent with each byte's nibbles swapped, then XOR 0xA5.
        for i, octet in enumerate(octets):
            octet ^= 0xA5
            octets[i] = ((octet << 4) & 0xF0) | (octet >> 4)
    return octets.decode("utf-16-le")


def main():
    serveur = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    serveur.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    serveur.bind(("127.0.0.1", 0))
    serveur.listen(4)
    serveur.settimeout(60)
    print("PORT", serveur.getsockname()[1], flush=True)
    while True:
        try:
            connexion, _ = serveur.accept()
        except socket.timeout:
            return
        with connexion:
            connexion.settimeout(10)
            try:
                type_paquet, corps = lire_paquet(connexion)
                if type_paquet == 0x12:
                    connexion.sendall(reponse_prelogin())
                    type_paquet, corps = lire_paquet(connexion)
                if type_paquet != 0x10:
                    continue
                print(json.dumps({"utilisateur": texte(corps, 40), "motDePasse": texte(corps, 44, True),
                                  "base": texte(corps, 68)}), flush=True)
            except (OSError, struct.error, UnicodeDecodeError) as erreur:
                print(json.dumps({"erreur": str(erreur)}), flush=True)


if __name__ == "__main__":
    sys.exit(main())
