#include "scenes/GameRegistry.h"

namespace ps {

void RegisterGame() {
    RegisterEmptyScene();
    RegisterBootScene();
    RegisterGamePlayScene();
    RegisterCharScene();
    RegisterStageEditorScene();
    RegisterTestBenchScenes();
    RegisterCheckStagesCommand();
    RegisterDifficultyReportCommand();
}

}  // namespace ps
