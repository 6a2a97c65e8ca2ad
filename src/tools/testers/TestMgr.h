// The stage-jump panel of the play scene: a tester picks a stage on a slider and plays it at
// once. Game time stands still while the panel is open.
#pragma once
#include "platform/Behaviour.h"
#include "platform/Object.h"
#include "platform/SceneObject.h"
#include "platform/UI.h"

namespace ps {

class GameMgr;

class TestMgr : public Behaviour {
public:
    TestMgr();

    // Set by the scene.
    Ref<GameMgr> gameMgr;
    Ref<SceneObject> goPan4Test;    ///< the stage-jump panel
    Ref<UISlider> sldStageNum;      ///< chooses the stage number
    Ref<UIText> txtNextStageNum;    ///< shows the chosen stage number

    int iToStage = 0;               ///< the chosen stage number
    /// True while the panel is open and for kClosePostSeconds after it closes, so the tap that
    /// opens or closes it can be told from a tap meant for the game.
    bool bOpened = false;
    static constexpr float kClosePostSeconds = 0.5f;

    /// Opens the panel proposing the stage after the current one; freezes game time.
    void OpenPanel4Test();
    /// Closes the panel; game time runs again.
    void ClosePanel4Test();
    /// The slider moved: its value, truncated, is the chosen stage.
    void OnValueChanged(float val);
    /// Closes the panel and plays the chosen stage through the retry path.
    void BtnOnSkipToNextStage();

    void ClosePost() { bOpened = false; }

    void OnFirstFrame() override;

private:
    void ShowStage();
};

}  // namespace ps
