"""Real peers of the ERP tests: an FTP server, an HTTP server with a basic
login, and workbooks written by the usual Python libraries.

    pairs_erp.py ftp DIR USER PASSWORD [MODE] serves DIR; prints its port.
                                             MODE coupe: every upload is cut
                                             after its first 16 bytes; lent-N:
                                             uploads read at N bytes a second;
                                             verrou:DB: before a rename the
                                             SQLite file DB is locked for
                                             writing, for good
    pairs_erp.py http DIR USER PASSWORD MODE  MODE: 200, 500 (status), muet
                                             (never answers), lent-N (200 after
                                             N seconds) or sans-fin (200 and a
                                             body that never ends); each
                                             accepted request is saved in DIR;
                                             prints its port
    pairs_erp.py xls FILE SHEET JSON_ROWS    writes a .xls workbook
    pairs_erp.py xlsx FILE SHEET JSON_ROWS   writes a .xlsx workbook
"""
import base64
import http.server
import json
import os
import sys
import time


def serveur_ftp(dossier, utilisateur, mot_de_passe, mode=""):
    from pyftpdlib.authorizers import DummyAuthorizer
    from pyftpdlib.handlers import DTPHandler, FTPHandler, ThrottledDTPHandler
    from pyftpdlib.servers import FTPServer
    import logging
    import sqlite3

    logging.basicConfig(level=logging.WARNING)

    class DonneesCoupees(DTPHandler):
        ac_in_buffer_size = 16

        def handle_read(self):
            DTPHandler.handle_read(self)
            self._resp = ("426 Transfer aborted by the test peer.", logging.debug)
            self.close()

        handle_read_event = handle_read

    class Gestionnaire(FTPHandler):
        verrous = []

        def ftp_RNTO(self, chemin):
            if mode.startswith("verrou:"):
                base = sqlite3.connect(mode[len("verrou:"):], isolation_level=None, timeout=30)
                base.execute("BEGIN IMMEDIATE")
                Gestionnaire.verrous.append(base)
            return FTPHandler.ftp_RNTO(self, chemin)

    autorisations = DummyAuthorizer()
    autorisations.add_user(utilisateur, mot_de_passe, dossier, perm="elradfmw")
    Gestionnaire.authorizer = autorisations
    Gestionnaire.passive_ports = None
    if mode == "coupe":
        Gestionnaire.dtp_handler = DonneesCoupees
    if mode.startswith("lent-"):
        ThrottledDTPHandler.read_limit = int(mode[len("lent-"):])
        Gestionnaire.dtp_handler = ThrottledDTPHandler
    serveur = FTPServer(("127.0.0.1", 0), Gestionnaire)
    print(serveur.address[1], flush=True)
    serveur.serve_forever()


def serveur_http(dossier, utilisateur, mot_de_passe, mode):
    attendu = "Basic " + base64.b64encode(f"{utilisateur}:{mot_de_passe}".encode()).decode()

    class Gestionnaire(http.server.BaseHTTPRequestHandler):
        compteur = 0

        def do_POST(self):
            corps = self.rfile.read(int(self.headers.get("Content-Length", "0")))
            if mode == "muet":
                time.sleep(30)
                return
            if mode == "sans-fin":
                self.send_response(200)
                self.end_headers()
                bloc = b"<x/>" * 16384
                try:
                    for _ in range(100000):
                        self.wfile.write(bloc)
                except OSError:
                    pass
                return
            if self.headers.get("Authorization") != attendu:
                self.send_response(401)
                self.send_header("WWW-Authenticate", 'Basic realm="sap"')
                self.end_headers()
                self.wfile.write(b"refus")
                return
            Gestionnaire.compteur += 1
            with open(os.path.join(dossier, f"requete-{Gestionnaire.compteur}.bin"), "wb") as f:
                f.write(corps)
            with open(os.path.join(dossier, f"requete-{Gestionnaire.compteur}.txt"), "w") as f:
                f.write(self.path + "\n" + self.headers.get("Content-Type", "") + "\n")
            if mode.startswith("lent-"):
                time.sleep(float(mode[5:]))
            statut = 200 if mode.startswith("lent-") else int(mode)
            self.send_response(statut)
            self.end_headers()
            self.wfile.write(b"<reponse statut='%d'/>" % statut)

        def log_message(self, *args):
            pass

    serveur = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Gestionnaire)
    print(serveur.server_address[1], flush=True)
    serveur.serve_forever()


def classeur_xls(fichier, feuille, lignes):
    import xlwt

    classeur = xlwt.Workbook(encoding="utf-8")
    f = classeur.add_sheet(feuille)
    for i, ligne in enumerate(lignes):
        for j, valeur in enumerate(ligne):
            if valeur is not None:
                f.write(i, j, valeur)
    classeur.save(fichier)


def classeur_xlsx(fichier, feuille, lignes):
    import openpyxl

    classeur = openpyxl.Workbook()
    classeur.active.title = "Autre"
    f = classeur.create_sheet(feuille)
    for i, ligne in enumerate(lignes):
        for j, valeur in enumerate(ligne):
            if valeur is not None:
                f.cell(row=i + 1, column=j + 1, value=valeur)
    classeur.save(fichier)


if __name__ == "__main__":
    commande = sys.argv[1]
    if commande == "ftp":
        serveur_ftp(*sys.argv[2:6])
    elif commande == "http":
        serveur_http(*sys.argv[2:6])
    elif commande == "xls":
        classeur_xls(sys.argv[2], sys.argv[3], json.loads(sys.argv[4]))
    elif commande == "xlsx":
        classeur_xlsx(sys.argv[2], sys.argv[3], json.loads(sys.argv[4]))
