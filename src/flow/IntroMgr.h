// The boot loader: keeps the screen awake, loads "GamePlay" behind a loading bar and lets it
// replace the boot scene only when the bar is full.
#pragma once
#include <memory>
#include <string>

#include "platform/AsyncOperation.h"
#include "platform/Behaviour.h"
#include "platform/UI.h"

namespace ps {

class IntroMgr : public Behaviour {
public:
    static constexpr const char* playSc = "GamePlay";
    static constexpr double kTitleSeconds = 1.0;  ///< the title's time before the bar starts
    Ref<UIImage> imgProgressBar;  ///< its fill amount shows the progress

    IntroMgr();
    void OnFirstFrame() override;
    /// Starts CoLoadScene; called by name 1 s after the first frame, less the seconds the title
    /// was up before it (LaunchOptions::titleShownSeconds).
    void LoadPlay();

private:
    Co CoLoadScene();
    std::shared_ptr<AsyncOperation> async_;
    float timer_ = 0;
};

}  // namespace ps
