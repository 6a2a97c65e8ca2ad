// The play scene's visual feedback: stage and face effects, the three pop-up captions and
// the black gradient that comes with the ouch caption.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "feedback/FxFaceCon.h"
#include "feedback/WordsDataMgr.h"
#include "platform/Behaviour.h"
#include "platform/Math.h"
#include "platform/Object.h"
#include "platform/SceneObject.h"
#include "platform/SingleInstance.h"
#include "platform/UI.h"

namespace ps {

class FxMgr : public Behaviour, public SingleInstance<FxMgr> {
public:
    static constexpr const char* kNullLine = "FxMgr is null";

    /// Face effects; value v plays entry v - 1 of faceFxList.
    enum class face : int32_t { None = 0, angry = 1, sad = 2, normal = 3, smile = 4, haha = 5 };
    /// Stage effects; value v plays entry v - 1 of fxList.
    enum class fx : int32_t { None = 0, ring = 1, rain = 2, success = 3, blood = 4 };

    FxMgr();

    std::vector<Ref<FxFaceCon>> faceFxList;  ///< in face order (entry 0 = angry)
    std::vector<Ref<FxFaceCon>> fxList;      ///< in fx order (entry 0 = ring)
    Ref<WordsDataMgr> wordsData;
    Ref<SceneObject> goBalloonText;
    Ref<SceneObject> goSuccessText;
    Ref<SceneObject> goOuchText;
    Ref<SceneObject> goBlackGrad;
    Ref<UIText> txtHelp;
    Ref<UIText> txtSuccess;
    Ref<UIText> txtOuch;

    /// Moves the effect to world position `pos` and plays it for 2 s.
    void CallFx(fx which, const Vec3& pos);
    /// Plays the effect where it stands for 2 s.
    void CallFx(fx which);
    void CallFaceFx(face which);
    /// Stops every face effect, then every stage effect, their particles gone at once. Stops
    /// already scheduled still run.
    void StopAllFx();
    void HideBlackGrad();

    /// Captions: a fresh random line, a pop-in, hidden again 2 s (game time) later.
    void ShowBalloonText();
    void ShowSuccessText();
    void ShowOuchText();
    /// Hides the three captions and the black gradient at once, pop-ins and timers included.
    void HideAllText();

    void OnCreate() override;
    void OnFirstFrame() override;

    static constexpr float kFxSeconds = 2.0f;       ///< play length of a called effect
    static constexpr float kRainSeconds = 5.0f;     ///< the ouch caption's rain
    static constexpr float kCaptionSeconds = 2.0f;  ///< caption shown before it is hidden
    static constexpr float kPopInSeconds = 1.0f;

private:
    Co CoShowBalloonText();
    Co CoShowSuccessText();
    Co CoShowOuchText();
    void PopIn(SceneObject* caption);
    void SetCaption(const Ref<UIText>& label, const std::string& line);
    FxFaceCon* Entry(const std::vector<Ref<FxFaceCon>>& list, int32_t value, const char* listName);
    WordsDataMgr* Words();
};

}  // namespace ps
