/*
 * Saves a PNG of the widget into the folder named by $VOVIZUDE_CAPTURES, creating that folder
 * first; when the variable is unset or empty, it does nothing.
 */
#include "support/Capture.h"

#include <QDir>
#include <QPixmap>
#include <QWidget>

void capturerSiDemande(QWidget& widget, const QString& nom)
{
    const QString dossier = qEnvironmentVariable("VOVIZUDE_CAPTURES");
    if (dossier.isEmpty())
        return;
    QDir().mkpath(dossier);
    widget.grab().save(QDir(dossier).filePath(nom + QStringLiteral(".png")));
}
