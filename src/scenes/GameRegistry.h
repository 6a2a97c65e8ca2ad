// Every scene and sub-command of the game, registered by name. The program calls this once at
// start (main, the test fixture, benchmarks); registering again replaces with the same.
#pragma once

namespace ps {

/// Registers every scene builder and every `pinsmith <command>` of the game.
void RegisterGame();

// One per file that builds a scene or runs a command.
void RegisterBootScene();
void RegisterCharScene();
void RegisterEmptyScene();
void RegisterGamePlayScene();
void RegisterStageEditorScene();
void RegisterTestBenchScenes();
void RegisterCheckStagesCommand();
void RegisterDifficultyReportCommand();

}  // namespace ps
