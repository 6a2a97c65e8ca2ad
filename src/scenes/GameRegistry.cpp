/*
 * Names four object layers, then registers the scene builders and two tool commands, building no
 * scene itself.
 */
#include "scenes/GameRegistry.h"

#include "platform/Layers.h"
#include "tools/check/CheckStages.h"
#include "tools/check/DifficultyReport.h"

namespace ps {

void RegisterGame() {
    Layers::SetName(kCharMeshLayer, "char_mesh");
    Layers::SetName(kCharacterLayer, "Character");
    Layers::SetName(kRoomLayer, "Room");
    Layers::SetName(kEffectLayer, "Effect");
    RegisterEmptyScene();
    RegisterBootScene();
    RegisterGamePlayScene();
    RegisterCharScene();
    // BuildStageEditor sits in an unnamed namespace, so other files can reach it only through this
    // registration.
    RegisterStageEditorScene();
    RegisterTestBenchScenes();
    RegisterCheckStagesCommand();
    RegisterDifficultyReportCommand();
}

}  // namespace ps
