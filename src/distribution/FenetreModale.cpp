/*
 * Runs a window modally by waiting on the station clock until the window is hidden; closing it
 * emits fermee and calls the clock's reveiller.
 */
#include "distribution/FenetreModale.h"

#include "core/Horloge.h"

#include <QCloseEvent>

namespace {

// Long enough for any window: the windows close themselves on inactivity.
constexpr qint64 AttenteMaxMs = 24LL * 3600 * 1000;

} // namespace

FenetreModale::FenetreModale(Horloge& horloge, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_horloge(horloge)
{
    setWindowModality(Qt::ApplicationModal);
}

void FenetreModale::executer()
{
    m_enCours = true;
    show();
    raise();
    activateWindow();
    ouverture();
    if (isVisible())
        m_horloge.attendreQue([this] { return !isVisible(); }, AttenteMaxMs);
    // If the day-long wait ran out with the window still shown, it is closed here so that fermee
    // is still emitted.
    if (isVisible())
        close();
    m_enCours = false;
}

void FenetreModale::closeEvent(QCloseEvent* evenement)
{
    QWidget::closeEvent(evenement);
    emit fermee();
    m_horloge.reveiller();
}
