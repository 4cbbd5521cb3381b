#pragma once

#include <QString>

class QWidget;

// Saves a picture of the widget as <name>.png into the folder named by
// $VOVIZUDE_CAPTURES, when it is set: how the windows are looked at under
// a real display (xvfb-run). Does nothing otherwise.
void capturerSiDemande(QWidget& widget, const QString& nom);
