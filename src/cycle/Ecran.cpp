#include "cycle/Ecran.h"

#include "core/JournalErreurs.h"

#include <QCursor>
#include <QGuiApplication>

Ecran::Ecran(const JournalErreurs& journal)
    : m_journal(journal)
{
}

void Ecran::CacherBarreTache()
{
    // The kiosk window is full screen and stays on top: nothing else to do.
}

void Ecran::MontrerBarreTache()
{
    // The desktop panels come back by themselves once the window closes.
}

void Ecran::ChangerResolutionEcran()
{
    // The window scales its 800x600 layout; the display mode stays as set.
}

void Ecran::VerifierVerrNum()
{
    // Keypads send digits in either NumLock state under Linux.
}

void Ecran::cacherCurseur()
{
    if (m_curseurCache)
        return;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        m_journal.EcrireErreur(QStringLiteral("Form_load"), QStringLiteral("Curseur: pas d'affichage graphique"));
        return;
    }
    QGuiApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
    m_curseurCache = true;
}
