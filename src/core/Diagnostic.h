#pragma once

#include <QLoggingCategory>

// The levelled diagnostic channel, apart from the error log MAINTEN.MDB:
// one category per subsystem ("vovizude.data", "vovizude.cycle", ...), to
// standard error and so to the journal under systemd. Quiet by default
// (warnings only); `--verbose` turns every level on, QT_LOGGING_RULES picks
// categories and levels ("vovizude.data.debug=true"). Never a password in it.
Q_DECLARE_LOGGING_CATEGORY(diagCore)
Q_DECLARE_LOGGING_CATEGORY(diagData)
Q_DECLARE_LOGGING_CATEGORY(diagPeripheriques)
Q_DECLARE_LOGGING_CATEGORY(diagMateriel)
Q_DECLARE_LOGGING_CATEGORY(diagIntegration)
Q_DECLARE_LOGGING_CATEGORY(diagCycle)
Q_DECLARE_LOGGING_CATEGORY(diagDistribution)
Q_DECLARE_LOGGING_CATEGORY(diagApp)

namespace Diagnostic {

// Every level of every category of the station (`--verbose`); rules given
// in QT_LOGGING_RULES still win.
void toutAfficher();

} // namespace Diagnostic
