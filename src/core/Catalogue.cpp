#include "core/Catalogue.h"

#include <array>

namespace {

// One text per entry, exactly as shown (blanks and spellings included);
// nullptr where the language leaves the entry to the previous language.
using Textes = std::array<const char16_t*, Catalogue::NombreMessages>;

constexpr Textes Francais = {
    u"Article Indisponible", // 0 article not available (maintenance and touch-screen lists)
    u"Operation effectuee ", // 1 operation done (refill, emptying)
    u"Colonne ", // 2 word column, before a column number (emptying report)
    u" vide.", // 3 word empty, after the column number
    u"INITIALISATION BADGE", // 4 badge enrolment title
    u"Tapez votre code !", // 5 code-entry prompt (staff number)
    u"Enregistrement OK", // 6 enrolment succeeded
    u"Matricule invalide", // 7 staff number not valid
    u"TAPEZ LE CODE DU    ", // 8 article-code prompt, first line
    u"PRODUIT", // 9 article-code prompt, second line
    u"Ouverture trappe...", // 10 hatch opening
    u" Distrib en cours...", // 11 dispensing in progress
    u"CODE INCONNU !", // 12 unknown article code
    u"ARTICLE EN RUPTURE", // 13 article out of stock
    u"MAUVAISE SAISIE", // 14 wrong entry
    u"QUOTA DEPASSE POUR: ", // 15 quota exceeded for (article follows)
    u"PAS DE PERMISSION ! ", // 16 no permission for this article
    u"MAUVAISE TAILLE", // 17 wrong size
    u"PAS D'ARTICLES      ", // 18 no articles (first line)
    u"PROBLEME A LA       ", // 19 dispensing problem, first line
    u"DISTRIBUTION !", // 20 dispensing problem, second line
    u"HORS SERVICE", // 21 out of service
    u"Touche 7 = Remplir  ", // 22 maintenance menu: key 7 = refill
    u"Touche 9 = Vider    ", // 23 maintenance menu: key 9 = empty
    u"Rechargement ?      ", // 24 refill? question
    u"Touche OK ou ANN", // 25 confirm with OK or cancel with ANN
    u"de 1 a ", // 26 range prompt, from 1 to (the highest number follows)
    u" numero ?", // 27 range prompt, which number (after the range)
    u"Colonne", // 28 word column, in the range prompt
    u"DIPONNIBLES", // 29 word available (quantity available)
    u"PATIENTEZ SVP...", // 30 please wait (long)
    u"ERREUR", // 31 error
    u"Reouvrir trappe = OK", // 32 reopen hatch = OK
    u"Autre produit = Code", // 33 other article = type its code
    u"SUR CETTE MACHINE", // 34 on this machine
    u"Désignation", // 35 touch-screen grid header: designation
    u"Taille", // 36 touch-screen grid header: size
    u"Annuler", // 37 cancel (button caption)
    u"Liste Précédente", // 38 touch-screen button: previous list
    u"Liste Suivante", // 39 touch-screen button: next list
    u"Mauvaise lecture", // 40 bad card read
    u"Retirez votre carte", // 41 remove your card
    u"OK = Remplir  ", // 42 OK = refill
    u"OK pour valider ou ANN ?", // 43 OK to confirm or ANN?
    u"PATIENTEZ...", // 44 please wait (short)
    u"Ouvrir le casier No:  ", // 45 open locker number (number follows)
    u"Appuyez sur OK puis ", // 46 press OK then
    u"refermer le casier", // 47 close the locker
};

constexpr Textes Allemand = {
    u"ARTIKEL NICHT", // 0 article not available (maintenance and touch-screen lists)
    u"Auftrag ausgefuehrt ", // 1 operation done (refill, emptying)
    u"KOLONNE ", // 2 word column, before a column number (emptying report)
    u" LEER.", // 3 word empty, after the column number
    u"REGISTRIERUNG BADGE", // 4 badge enrolment title
    u"PERSONALNR. EINGEBEN !", // 5 code-entry prompt (staff number)
    u"Registrierung OK", // 6 enrolment succeeded
    u"PERSONALNR. UNGULTIG", // 7 staff number not valid
    u"NR. DES PRODUKTS    ", // 8 article-code prompt, first line
    u"EINGEBEN", // 9 article-code prompt, second line
    u"Oeffnung schiebetuer", // 10 hatch opening
    u" Bitte Warten...", // 11 dispensing in progress
    u"UNBEKANNTER ARTIKEL", // 12 unknown article code
    u"ARTIKEL NICHT       "
    u"AN LOGER", // 13 article out of stock
    u"FALSCHE ERFASSUNG", // 14 wrong entry
    u"UEBERSCH. MENGE FUER", // 15 quota exceeded for (article follows)
    u"KEINE ERLAUBNIS ! ", // 16 no permission for this article
    u"FALSCHE GROESSE", // 17 wrong size
    u"KEINE ARTIKEL       ", // 18 no articles (first line)
    u"PROBLEME AN         ", // 19 dispensing problem, first line
    u"AUSGABE !", // 20 dispensing problem, second line
    u"AUSSER BETRIEB", // 21 out of service
    u"Taste 7 = Auffuellen", // 22 maintenance menu: key 7 = refill
    u"Taste 9 = Leeren    ", // 23 maintenance menu: key 9 = empty
    u"Nachfuellen ?        ", // 24 refill? question
    u"Taste OK oder ANN", // 25 confirm with OK or cancel with ANN
    u"von 1 bis ", // 26 range prompt, from 1 to (the highest number follows)
    u" nummer ?", // 27 range prompt, which number (after the range)
    u"Kolonnen", // 28 word column, in the range prompt
    u"VERFUEGBAR", // 29 word available (quantity available)
    u"BITTE VARTEN...", // 30 please wait (long)
    u"FEHLER", // 31 error
    u"Falltuer oeffnen= OK", // 32 reopen hatch = OK
    u"Anderes produ.= Code", // 33 other article = type its code
    u"AUF DIESER MASCHINE ", // 34 on this machine
    nullptr, // 35 touch-screen grid header: designation
    nullptr, // 36 touch-screen grid header: size
    nullptr, // 37 cancel (button caption)
    nullptr, // 38 touch-screen button: previous list
    nullptr, // 39 touch-screen button: next list
    nullptr, // 40 bad card read
    nullptr, // 41 remove your card
    nullptr, // 42 OK = refill
    u"Taste OK oder ANN", // 43 OK to confirm or ANN?
    nullptr, // 44 please wait (short)
    nullptr, // 45 open locker number (number follows)
    nullptr, // 46 press OK then
    nullptr, // 47 close the locker
};

constexpr Textes Polonais = {
    u"Artykul niedost?pny ", // 0 article not available (maintenance and touch-screen lists)
    u" Operacja wykonana ", // 1 operation done (refill, emptying)
    u"Kolumna ", // 2 word column, before a column number (emptying report)
    u" oprozniony ", // 3 word empty, after the column number
    u"ROZPOCZECIE REJESTRACJI ", // 4 badge enrolment title
    u"Wpisz swoj kod !", // 5 code-entry prompt (staff number)
    u"Rejestracja OK ", // 6 enrolment succeeded
    u"Matrykula uszkodzona ", // 7 staff number not valid
    u"WPISZ KOD ", // 8 article-code prompt, first line
    u"PRODUKT ", // 9 article-code prompt, second line
    u"Otwarcie pokrywy... ", // 10 hatch opening
    u" Dystrybucja w trakcie... ", // 11 dispensing in progress
    u"KOD NIEZNANY ", // 12 unknown article code
    u"BRAK MAGAZYNOWY ", // 13 article out of stock
    u"BLEDNE WPROWADZENIE ", // 14 wrong entry
    u"LIMIT PRZEKROCZONY DLA: ", // 15 quota exceeded for (article follows)
    u"BRAK ZWZWOLENIA ", // 16 no permission for this article
    u"ZLY ROZMIAR ", // 17 wrong size
    u"BRAK ARTYKULOW ", // 18 no articles (first line)
    u"PROBLEM DOTYCZY ", // 19 dispensing problem, first line
    u"DYSTRYBUCJA ", // 20 dispensing problem, second line
    u"POZA OBSLUG? ", // 21 out of service
    u"Klawisz 7 = Wypelnic ", // 22 maintenance menu: key 7 = refill
    u"Klawisz 9 = Oproznic ", // 23 maintenance menu: key 9 = empty
    u"Ponowne ladowanie ? ", // 24 refill? question
    u"Przycisk OK lub AN ", // 25 confirm with OK or cancel with ANN
    u"od 1 do ", // 26 range prompt, from 1 to (the highest number follows)
    u" numer ? ", // 27 range prompt, which number (after the range)
    u"Kolumna ", // 28 word column, in the range prompt
    u"DOSTEPNE ", // 29 word available (quantity available)
    u"PROSZE CZEKAC...", // 30 please wait (long)
    u"BLAD", // 31 error
    u"Ponowne otwarcie zasuwy = OK", // 32 reopen hatch = OK
    u"Inny produkt = Kod", // 33 other article = type its code
    u"NA TE MASZYNE", // 34 on this machine
    u"Oznakowanie", // 35 touch-screen grid header: designation
    u"Rozmiar", // 36 touch-screen grid header: size
    u"AN", // 37 cancel (button caption)
    u"Lista Poprzednia", // 38 touch-screen button: previous list
    u"Lista Nastepna", // 39 touch-screen button: next list
    u"Zly odczyt", // 40 bad card read
    u"Wycofaj karte ", // 41 remove your card
    u"OK = Wypelnic ", // 42 OK = refill
    nullptr, // 43 OK to confirm or ANN?
    nullptr, // 44 please wait (short)
    nullptr, // 45 open locker number (number follows)
    nullptr, // 46 press OK then
    nullptr, // 47 close the locker
};

constexpr Textes Neerlandais = {
    u"Artikel Niet Beschikbaar", // 0 article not available (maintenance and touch-screen lists)
    u"Behandeling Uitgevoerd ", // 1 operation done (refill, emptying)
    u"Kolom ", // 2 word column, before a column number (emptying report)
    u" leeg.", // 3 word empty, after the column number
    u"INITIALISATIE BADGE", // 4 badge enrolment title
    u"Geef Je Code In !", // 5 code-entry prompt (staff number)
    u"Registratie OK", // 6 enrolment succeeded
    u"Stamnummer niet gekend", // 7 staff number not valid
    u"GEEF DE CODE VAN    ", // 8 article-code prompt, first line
    u"HET PRODUCT", // 9 article-code prompt, second line
    u"Deur Open...", // 10 hatch opening
    u" Uitgave Bezig...", // 11 dispensing in progress
    u"CODE NIET GEKEND !", // 12 unknown article code
    u"ARTIKEL NIET BESCHIKBAAR", // 13 article out of stock
    u"VERKEERDE INGAVE", // 14 wrong entry
    u"QUOTA OVERSCHREDEN VOOR: ", // 15 quota exceeded for (article follows)
    u"GEEN TOESTEMMING ! ", // 16 no permission for this article
    u"VERKEERDE MAAT", // 17 wrong size
    u"GEEN ARTIKELS       ", // 18 no articles (first line)
    u"PROBLEEM MET        ", // 19 dispensing problem, first line
    u"VERDELING !", // 20 dispensing problem, second line
    u"BUITEN DIENST", // 21 out of service
    u"Touche 7 = Aanvullen", // 22 maintenance menu: key 7 = refill
    u"Touche 9 = Leeg Maken    ", // 23 maintenance menu: key 9 = empty
    u"Heraanvullen ?      ", // 24 refill? question
    u"Druk OK of ANN", // 25 confirm with OK or cancel with ANN
    u"Van 1 tot ", // 26 range prompt, from 1 to (the highest number follows)
    u" nummer ?", // 27 range prompt, which number (after the range)
    u"Kolom", // 28 word column, in the range prompt
    u"BESCHIKBAAR", // 29 word available (quantity available)
    u"OGENBLIK AUB...", // 30 please wait (long)
    u"FOUT", // 31 error
    u"Heropenen Deur = OK", // 32 reopen hatch = OK
    u"Ander product = Code", // 33 other article = type its code
    u"MET DEZE SAFETYBOX", // 34 on this machine
    u"Designatie", // 35 touch-screen grid header: designation
    u"Maat", // 36 touch-screen grid header: size
    u"Annuleren", // 37 cancel (button caption)
    u"Vorige Lijst", // 38 touch-screen button: previous list
    u"Volgende Lijst", // 39 touch-screen button: next list
    u"Slechte aflezing", // 40 bad card read
    u"Neem uw kaart terug", // 41 remove your card
    u"OK = Aanvullen  ", // 42 OK = refill
    u"OK pour valider ou ANN ?", // 43 OK to confirm or ANN?
    u"PATIENTEZ...", // 44 please wait (short)
    u"Ouvrir le casier No:  ", // 45 open locker number (number follows)
    u"Appuyez sur OK puis ", // 46 press OK then
    u"refermer le casier", // 47 close the locker
};
struct Langue
{
    const char16_t* attente;
    const Textes* textes;
};

const Langue& langue(const QString& code)
{
    static const Langue francais { u"PASSEZ VOTRE BADGE !", &Francais };
    static const Langue allemand { u"BADGE EINLESEN !", &Allemand };
    static const Langue polonais { u"PRZESUN SWOJ IDENTYFIKATOR", &Polonais };
    static const Langue neerlandais { u"TOON UW BADGE !", &Neerlandais };
    if (code == QLatin1String("DE"))
        return allemand;
    if (code == QLatin1String("PL"))
        return polonais;
    if (code == QLatin1String("NL"))
        return neerlandais;
    return francais;
}

} // namespace

Catalogue::Catalogue()
{
    m_messages.fill(QString(), NombreMessages);
}

void Catalogue::ChargerMessages(const QString& codeLangue)
{
    const Langue& choisie = langue(codeLangue);
    m_messageAttente = QString::fromUtf16(choisie.attente);
    for (int i = 0; i < NombreMessages; ++i) {
        if (const char16_t* texte = (*choisie.textes)[i])
            m_messages[i] = QString::fromUtf16(texte);
    }
}
