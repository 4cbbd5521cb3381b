#include "core/Diagnostic.h"

// Each category passes warnings and above unless rules change that.
Q_LOGGING_CATEGORY(diagCore, "vovizude.core", QtWarningMsg)
Q_LOGGING_CATEGORY(diagData, "vovizude.data", QtWarningMsg)
Q_LOGGING_CATEGORY(diagPeripheriques, "vovizude.peripherals", QtWarningMsg)
Q_LOGGING_CATEGORY(diagMateriel, "vovizude.hardware", QtWarningMsg)
Q_LOGGING_CATEGORY(diagIntegration, "vovizude.integration", QtWarningMsg)
Q_LOGGING_CATEGORY(diagCycle, "vovizude.cycle", QtWarningMsg)
Q_LOGGING_CATEGORY(diagDistribution, "vovizude.distribution", QtWarningMsg)
Q_LOGGING_CATEGORY(diagApp, "vovizude.app", QtWarningMsg)

void Diagnostic::toutAfficher()
{
    // The wildcard reaches every category above, since all share the vovizude prefix.
    QLoggingCategory::setFilterRules(QStringLiteral("vovizude.*=true"));
}
