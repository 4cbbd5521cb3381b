/*
 * Lists the titles of the desktop's top-level windows by loading libxcb with dlopen, resolving the
 * needed functions into Xcb, and querying the X server through Lecteur. titres checks that Qt runs
 * on the xcb platform and opens its own connection. For each screen it takes the window manager's
 * _NET_CLIENT_LIST, or the root's children when that list is empty, and reads _NET_WM_NAME as
 * UTF-8, falling back to WM_NAME as Latin-1. A failure along the way yields an empty or shorter
 * list, never an error. titreContient searches that list.
 */
#include "integration/FenetresBureau.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <dlfcn.h>

namespace {

// The few libxcb calls needed, resolved from the shared library.
struct Xcb
{
    void* bibliotheque = nullptr;
    // Each pointer has the exact type of the libxcb function it holds, so calls through it are
    // checked like direct calls.
    decltype(&xcb_connect) connect = nullptr;
    decltype(&xcb_connection_has_error) aErreur = nullptr;
    decltype(&xcb_disconnect) deconnecter = nullptr;
    decltype(&xcb_get_setup) setup = nullptr;
    decltype(&xcb_setup_roots_iterator) racines = nullptr;
    decltype(&xcb_intern_atom) atome = nullptr;
    decltype(&xcb_intern_atom_reply) atomeReponse = nullptr;
    decltype(&xcb_get_property) propriete = nullptr;
    decltype(&xcb_get_property_reply) proprieteReponse = nullptr;
    decltype(&xcb_get_property_value) valeur = nullptr;
    decltype(&xcb_get_property_value_length) longueur = nullptr;
    decltype(&xcb_screen_next) ecranSuivant = nullptr;
    decltype(&xcb_query_tree) arbre = nullptr;
    decltype(&xcb_query_tree_reply) arbreReponse = nullptr;
    decltype(&xcb_query_tree_children) enfants = nullptr;
    decltype(&xcb_query_tree_children_length) nombreEnfants = nullptr;

    bool charger()
    {
        // RTLD_LOCAL keeps the library's symbols out of the global namespace, and a missing
        // libxcb.so.1 makes charger fail.
        bibliotheque = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!bibliotheque)
            return false;
        // Resolved in order with short-circuit, so the first missing symbol stops the load and
        // leaves the later pointers null.
        return resoudre(connect, "xcb_connect") && resoudre(aErreur, "xcb_connection_has_error")
            && resoudre(deconnecter, "xcb_disconnect") && resoudre(setup, "xcb_get_setup")
            && resoudre(racines, "xcb_setup_roots_iterator") && resoudre(atome, "xcb_intern_atom")
            && resoudre(atomeReponse, "xcb_intern_atom_reply") && resoudre(propriete, "xcb_get_property")
            && resoudre(proprieteReponse, "xcb_get_property_reply") && resoudre(valeur, "xcb_get_property_value")
            && resoudre(longueur, "xcb_get_property_value_length") && resoudre(ecranSuivant, "xcb_screen_next") && resoudre(arbre, "xcb_query_tree")
            && resoudre(arbreReponse, "xcb_query_tree_reply") && resoudre(enfants, "xcb_query_tree_children")
            && resoudre(nombreEnfants, "xcb_query_tree_children_length");
    }

    ~Xcb()
    {
        // The library closes with this object, so no resolved pointer may be used after it is
        // destroyed.
        if (bibliotheque)
            dlclose(bibliotheque);
    }

    template<typename F>
    bool resoudre(F& fonction, const char* nom)
    {
        fonction = reinterpret_cast<F>(dlsym(bibliotheque, nom));
        return fonction != nullptr;
    }
};

class Lecteur
{
public:
    Lecteur(const Xcb& xcb, xcb_connection_t* connexion)
        : m_xcb(xcb)
        , m_connexion(connexion)
    {
    }

    xcb_atom_t atome(const char* nom) const
    {
        // only_if_exists is 1, so an atom the server does not know yields XCB_ATOM_NONE instead of
        // being created.
        const auto cookie = m_xcb.atome(m_connexion, 1, static_cast<uint16_t>(qstrlen(nom)), nom);
        xcb_intern_atom_reply_t* reponse = m_xcb.atomeReponse(m_connexion, cookie, nullptr);
        const xcb_atom_t resultat = reponse ? reponse->atom : xcb_atom_t(XCB_ATOM_NONE);
        // libxcb allocates the reply with malloc and the caller frees it. Freeing null does
        // nothing.
        std::free(reponse);
        return resultat;
    }

    QByteArray propriete(xcb_window_t fenetre, xcb_atom_t nom, xcb_atom_t type) const
    {
        if (nom == XCB_ATOM_NONE)
            return {};
        // Reads from offset 0 at most 4096 32-bit units (16 KiB) without deleting the property. A
        // stored type other than the one asked gives an empty value.
        const auto cookie = m_xcb.propriete(m_connexion, 0, fenetre, nom, type, 0, 4096);
        xcb_get_property_reply_t* reponse = m_xcb.proprieteReponse(m_connexion, cookie, nullptr);
        if (!reponse)
            return {};
        const QByteArray octets(static_cast<const char*>(m_xcb.valeur(reponse)), m_xcb.longueur(reponse));
        std::free(reponse);
        return octets;
    }

    QList<xcb_window_t> fenetresClientes(xcb_window_t racine) const
    {
        // The window manager's list of client windows; without a window
        // manager, the children of the root window.
        const QByteArray liste = propriete(racine, atome("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
        QList<xcb_window_t> fenetres;
        // The property holds 32-bit window ids back to back, and a trailing fragment under 4 bytes
        // is dropped: 10 bytes give 2 windows.
        for (qsizetype i = 0; i + 4 <= liste.size(); i += 4)
            fenetres.append(*reinterpret_cast<const xcb_window_t*>(liste.constData() + i));
        if (!fenetres.isEmpty())
            return fenetres;
        // Fallback when the list is empty or unreadable. A failed query returns the empty list.
        xcb_query_tree_reply_t* arbre = m_xcb.arbreReponse(m_connexion, m_xcb.arbre(m_connexion, racine), nullptr);
        if (!arbre)
            return fenetres;
        const xcb_window_t* enfants = m_xcb.enfants(arbre);
        for (int i = 0; i < m_xcb.nombreEnfants(arbre); ++i)
            fenetres.append(enfants[i]);
        std::free(arbre);
        return fenetres;
    }

    QString titre(xcb_window_t fenetre, xcb_atom_t nomUtf8, xcb_atom_t typeUtf8) const
    {
        const QByteArray utf8 = propriete(fenetre, nomUtf8, typeUtf8);
        if (!utf8.isEmpty())
            return QString::fromUtf8(utf8);
        // Tried only when _NET_WM_NAME is missing or empty.
        return QString::fromLatin1(propriete(fenetre, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY));
    }

private:
    const Xcb& m_xcb;
    xcb_connection_t* m_connexion;
};

} // namespace

QStringList FenetresBureau::titres()
{
    // On other Qt platforms no X server is assumed, so nothing is loaded.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return {};
    Xcb xcb;
    if (!xcb.charger())
        return {};
    // A null display name makes libxcb use the DISPLAY environment variable. This connection is
    // separate from Qt's own.
    xcb_connection_t* connexion = xcb.connect(nullptr, nullptr);
    QStringList resultat;
    if (connexion && !xcb.aErreur(connexion)) {
        const Lecteur lecteur(xcb, connexion);
        const xcb_atom_t nomUtf8 = lecteur.atome("_NET_WM_NAME");
        const xcb_atom_t typeUtf8 = lecteur.atome("UTF8_STRING");
        // Walks every screen of the setup, with rem counting the screens left.
        for (auto ecran = xcb.racines(xcb.setup(connexion)); ecran.rem; xcb.ecranSuivant(&ecran)) {
            for (xcb_window_t fenetre : lecteur.fenetresClientes(ecran.data->root)) {
                const QString titre = lecteur.titre(fenetre, nomUtf8, typeUtf8);
                // Windows without a title are left out.
                if (!titre.isEmpty())
                    resultat.append(titre);
            }
        }
    }
    // Disconnected even when the connection reports an error, since libxcb returns a connection
    // object to release in that case too.
    if (connexion)
        xcb.deconnecter(connexion);
    return resultat;
}

bool FenetresBureau::titreContient(const QString& texte)
{
    const QStringList liste = titres();
    // Reads the titles anew on every call. An empty texte matches any title.
    return std::any_of(liste.begin(), liste.end(), [&](const QString& titre) { return titre.contains(texte, Qt::CaseInsensitive); });
}
