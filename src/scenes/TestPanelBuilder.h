// Builds the play scene's tester tools: a small "T" button in the top-left corner that opens
// the stage-jump panel (slider, stage number, Play and Close), with a row of service buttons
// (social login and logout, the sample purchase event, the install id line).
#pragma once

namespace ps {

class Scene;
class GameMgr;
class TestMgr;

/// Creates the panel and its TestMgr as roots of `scene` (call from the scene's builder).
/// `gameMgr` may be null: TestMgr's reference is then left for the caller to set.
TestMgr* BuildTestPanel(Scene& scene, GameMgr* gameMgr);

}  // namespace ps
