#pragma once

#include <QString>
#include <QStringList>

// The 48 display texts of the current language and the idle prompt.
class Catalogue
{
public:
    static constexpr int NombreMessages = 48;

    Catalogue();

    // Entries the language does not set keep their previous text.
    void ChargerMessages(const QString& codeLangue);

    const QString& message(int numero) const { return m_messages.at(numero); }
    const QStringList& Messages() const { return m_messages; }
    const QString& MessageAttente() const { return m_messageAttente; }
    void setMessageAttente(const QString& texte) { m_messageAttente = texte; }

private:
    QStringList m_messages;
    QString m_messageAttente;
};
