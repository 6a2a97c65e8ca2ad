// The page gives the game no command line, so the tools' commands (check-stages,
// difficulty-report and the observed funnel it reads) stay out of the browser's download:
// their sources are left out of this build and registering them adds nothing.
#include "tools/check/CheckStages.h"
#include "tools/check/DifficultyReport.h"

namespace ps {

void RegisterCheckStagesCommand() {}
void RegisterDifficultyReportCommand() {}

}  // namespace ps
