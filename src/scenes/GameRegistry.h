// Every scene and sub-command of the game, registered by name. The program calls this once at
// start (main, the test fixture, benchmarks); registering again replaces with the same.
#pragma once

namespace ps {

/// The game's named layers (RegisterGame names them): the patient's baked body meshes, which
/// the aim's ray and the zoom camera look for, then the characters, the room and the effects.
inline constexpr int kCharMeshLayer = 8;
inline constexpr int kCharacterLayer = 9;
inline constexpr int kRoomLayer = 10;
inline constexpr int kEffectLayer = 11;

/// Registers every scene builder and every `pinsmith <command>` of the game.
void RegisterGame();

// One per file that builds a scene; the commands declare theirs beside them (tools/check).
void RegisterBootScene();
void RegisterCharScene();
void RegisterEmptyScene();
void RegisterGamePlayScene();
void RegisterStageEditorScene();
void RegisterTestBenchScenes();

}  // namespace ps
