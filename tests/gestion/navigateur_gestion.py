#!/usr/bin/env python3
"""Drives the back office in headless Chromium as its users do.

    navigateur_gestion.py URL CAPTURES ETAPE [ARGUMENTS]

ETAPE "creer": log in, create a quota profile allowing one pair of glasses
a week, create an employee with a badge and that profile. ETAPE
"consommation": the consumption by employee shows that employee's
withdrawal and its chart. ETAPE "planogramme ARMOIRE UNITE": the profile
gets a quota of overglasses, and the cabinet's loading unit gets them in
its planogram. ETAPE "envois IMAGE CLASSEUR": the picture file IMAGE is sent
from the glasses' fiche and shown there, the families and sizes page opens,
and the HR workbook CLASSEUR is imported from the import page, which follows
the import to its report. Screenshots of
each page go to CAPTURES. Exit 0 when every step went through; every
message the browser logged as an error (a script or style refused by the
Content-Security-Policy, a missing file) fails the run.
"""
import os
import sys

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.common.exceptions import WebDriverException
from selenium.webdriver.common.by import By
from selenium.webdriver.support import expected_conditions
from selenium.webdriver.support.ui import Select, WebDriverWait

COMPTE = 'admin'
MOT_DE_PASSE = 'vovizude-demo'
PROFIL = 'Lunettes hebdo'
ARTICLE = '1013'  # Lunettes incolores in the demo data
BADGE = '0400000777'
SURLUNETTES = '1015'


def navigateur():
    options = webdriver.ChromeOptions()
    options.binary_location = '/usr/bin/chromium'
    for argument in ('--headless=new', '--window-size=1280,1000', '--disable-dev-shm-usage',
                     '--disable-gpu', '--ignore-certificate-errors'):
        options.add_argument(argument)
    if os.geteuid() == 0:
        options.add_argument('--no-sandbox')
    options.set_capability('goog:loggingPrefs', {'browser': 'ALL'})
    pilote = webdriver.Chrome(service=Service('/usr/bin/chromedriver'), options=options)
    pilote.set_page_load_timeout(30)
    return pilote


class Visite:
    def __init__(self, url, captures):
        self.url = url.rstrip('/')
        self.captures = captures
        self.pilote = navigateur()

    def ouvrir(self, chemin):
        self.pilote.get(self.url + chemin)

    def capturer(self, nom):
        self.pilote.save_screenshot(os.path.join(self.captures, nom + '.png'))

    def remplir(self, nom, valeur):
        champ = self.pilote.find_element(By.NAME, nom)
        champ.clear()
        champ.send_keys(valeur)

    def envoyer(self, bouton):
        """Clicks the button and waits for the page the form leads to."""
        page = self.pilote.find_element(By.TAG_NAME, 'html')
        self.pilote.find_element(By.XPATH, '//button[normalize-space()="%s"]' % bouton).click()
        # While the next page loads, the driver may answer that it cannot tell
        # yet (a frame detached, a loading status unknown): asked again.
        WebDriverWait(self.pilote, 30, ignored_exceptions=[WebDriverException]).until(
            expected_conditions.staleness_of(page))

    def verifier_texte(self, texte):
        corps = self.pilote.find_element(By.TAG_NAME, 'body').text
        if texte not in corps:
            raise AssertionError('"%s" missing from %s:\n%s' % (texte, self.pilote.current_url, corps))

    def erreurs_console(self):
        return [e['message'] for e in self.pilote.get_log('browser') if e['level'] == 'SEVERE']

    def connecter(self):
        self.ouvrir('/')
        self.capturer('connexion')
        self.remplir('nom', COMPTE)
        self.remplir('motdepasse', MOT_DE_PASSE)
        self.envoyer('Se connecter')
        self.verifier_texte("Vue d'ensemble")
        self.capturer('vue-ensemble')

    def creer_profil(self):
        self.ouvrir('/profils')
        self.remplir('nom', PROFIL)
        self.envoyer('Créer')
        self.verifier_texte('Profil ' + PROFIL)
        Select(self.pilote.find_element(By.NAME, 'article')).select_by_value(ARTICLE)
        self.remplir('periode', '7')
        self.remplir('quantite', '1')
        self.envoyer('Enregistrer le quota')
        self.verifier_texte('Lunettes incolores')
        self.capturer('profil')
        self.ouvrir('/profils')
        self.capturer('profils')

    def creer_salarie(self):
        self.ouvrir('/salaries/fiche')
        self.remplir('nom', 'Navigateur')
        self.remplir('prenom', 'Test')
        self.remplir('matricule', 'E2E-1')
        self.remplir('badge', BADGE)
        Select(self.pilote.find_element(By.NAME, 'profil')).select_by_visible_text(PROFIL)
        for case in self.pilote.find_elements(By.NAME, 'machines'):
            if not case.is_selected():
                case.click()
        self.capturer('salarie-saisie')
        self.envoyer('Enregistrer')
        self.verifier_texte('Salarié enregistré.')
        self.ouvrir('/salaries?q=Navig')
        self.verifier_texte(BADGE)
        self.capturer('salaries')

    def consommation(self):
        self.ouvrir('/consommation?par=salarie')
        self.verifier_texte('Navigateur Test')
        self.pilote.find_element(By.ID, 'graphique')
        self.capturer('consommation')
        self.ouvrir('/mouvements')
        self.verifier_texte('Lunettes incolores')
        self.capturer('mouvements')
        self.ouvrir('/comptes')
        self.capturer('comptes')

    def planogramme(self, armoire, unite):
        """Surlunettes join the profile's quotas and take the unit's place in the planogram."""
        self.ouvrir('/profils')
        self.pilote.get(self.pilote.find_element(By.LINK_TEXT, PROFIL).get_attribute('href'))
        Select(self.pilote.find_element(By.CSS_SELECTOR, 'select[name="article"]')).select_by_value(SURLUNETTES)
        self.remplir('periode', '7')
        self.remplir('quantite', '1')
        self.envoyer('Enregistrer le quota')
        self.verifier_texte('Surlunettes')
        self.ouvrir('/armoires/fiche?no=' + armoire)
        formulaire = self.pilote.find_element(
            By.XPATH, '//form[input[@name="unite" and @value="%s"]]' % unite)
        Select(formulaire.find_element(By.NAME, 'article')).select_by_value(SURLUNETTES)
        page = self.pilote.find_element(By.TAG_NAME, 'html')
        formulaire.find_element(By.TAG_NAME, 'button').click()
        WebDriverWait(self.pilote, 30).until(expected_conditions.staleness_of(page))
        self.verifier_texte('Planogramme enregistré.')
        self.capturer('armoire')
        self.ouvrir('/armoires')
        self.capturer('armoires')

    def texte_page(self):
        """The page's text, or '' while it reloads."""
        try:
            return self.pilote.execute_script('return document.body ? document.body.innerText : "";')
        except WebDriverException:
            return ''

    def envoyer_fichier(self, chemin, bouton):
        """Picks the file in the page's upload form and sends it through the page's script."""
        self.pilote.find_element(By.CSS_SELECTOR, 'form.envoi-fichier input[type=file]').send_keys(chemin)
        self.envoyer(bouton)

    def envois(self, image, classeur):
        self.ouvrir('/articles/fiche?no=' + ARTICLE)
        self.envoyer_fichier(image, 'Envoyer')
        self.verifier_texte('Image enregistrée.')
        WebDriverWait(self.pilote, 30).until(lambda p: p.execute_script(
            'var i = document.getElementById("image"); return i.complete && i.naturalWidth > 0;'))
        self.capturer('article')
        self.ouvrir('/articles')
        self.capturer('articles')
        self.ouvrir('/familles')
        self.verifier_texte('Tailles')
        self.capturer('familles')
        self.ouvrir('/import')
        self.envoyer_fichier(classeur, 'Importer')
        WebDriverWait(self.pilote, 120).until(lambda p: 'Import terminé.' in self.texte_page())
        self.capturer('import')

    def fermer(self):
        self.pilote.quit()


def main():
    url, captures, etape = sys.argv[1:4]
    os.makedirs(captures, exist_ok=True)
    visite = Visite(url, captures)
    try:
        visite.connecter()
        if etape == 'creer':
            visite.creer_profil()
            visite.creer_salarie()
        elif etape == 'consommation':
            visite.consommation()
        elif etape == 'planogramme':
            visite.planogramme(*sys.argv[4:6])
        elif etape == 'envois':
            visite.envois(*sys.argv[4:6])
        else:
            raise SystemExit('unknown step ' + etape)
        erreurs = visite.erreurs_console()
        if erreurs:
            raise AssertionError('browser errors:\n' + '\n'.join(erreurs))
    finally:
        visite.fermer()
    print('OK')


if __name__ == '__main__':
    main()
