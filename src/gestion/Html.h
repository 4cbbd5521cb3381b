#pragma once

#include <QString>

#include <cstddef>

// A piece of HTML that is safe to send: made only from literal text written
// in the program and from values escaped on the way in. A QString never
// becomes Html without passing through `texte` (escaped) or a literal
// template, so no page can put a raw value into a page by mistake.
class Html
{
public:
    Html() = default;
    // A literal of the program, trusted as written.
    template<std::size_t N>
    Html(const char (&litteral)[N]) // NOLINT(google-explicit-constructor): literals read as HTML
        : m_source(QString::fromUtf8(litteral, N - 1))
    {
    }

    // A value shown as text: & < > " ' escaped.
    static Html texte(const QString& valeur);
    static QString echapper(const QString& valeur);

    // The literal `modele` with %1, %2... replaced in one pass by the values:
    // Html as it is, text escaped, numbers written out.
    template<std::size_t N, typename... Valeurs>
    static Html format(const char (&modele)[N], const Valeurs&... valeurs)
    {
        Html resultat;
        resultat.m_source = QString::fromUtf8(modele, N - 1);
        if constexpr (sizeof...(Valeurs) > 0)
            resultat.m_source = resultat.m_source.arg(morceau(valeurs)...);
        return resultat;
    }

    Html& operator+=(const Html& autre)
    {
        m_source += autre.m_source;
        return *this;
    }
    friend Html operator+(Html gauche, const Html& droite) { return gauche += droite; }

    const QString& source() const { return m_source; }
    QByteArray utf8() const { return m_source.toUtf8(); }

private:
    static QString morceau(const Html& html) { return html.m_source; }
    static QString morceau(const QString& valeur) { return echapper(valeur); }
    static QString morceau(int nombre) { return QString::number(nombre); }
    static QString morceau(qint64 nombre) { return QString::number(nombre); }
    static QString morceau(double nombre) { return QString::number(nombre); }

    QString m_source;
};
