/*
 * Times the title, then loads the play scene behind a progress bar. The first frame schedules
 * LoadPlay by name, which starts the loading sequence. That sequence eases the bar towards the
 * load's progress and lets the new scene in once the bar is full.
 */
#include "flow/IntroMgr.h"

#include <algorithm>

#include "platform/LaunchOptions.h"
#include "platform/SceneManager.h"
#include "platform/Screen.h"
#include "platform/Time.h"

namespace ps {
namespace {
float Lerp(float a, float b, float t) { return a + (b - a) * std::clamp(t, 0.0f, 1.0f); }
}  // namespace

IntroMgr::IntroMgr() { Expose("LoadPlay", &IntroMgr::LoadPlay); }

void IntroMgr::OnFirstFrame() {
    Screen::sleepTimeout = Screen::kNeverSleep;
    // The title stays up a second in all, counting what the page showed before the program ran.
    const double shown = std::clamp(LaunchOptions::titleShownSeconds, 0.0, kTitleSeconds);
    // With 0.4 s already shown the wait is 0.6 s; the clamp keeps it between 0 and 1 s.
    Invoke("LoadPlay", static_cast<float>(kTitleSeconds - shown));
}

void IntroMgr::LoadPlay() { StartSequence(CoLoadScene()); }

Co IntroMgr::CoLoadScene() {
    co_await NextFrame();
    async_ = SceneManager::LoadSceneAsync(playSc, LoadMode::Single);
    if (!async_) co_return;
    async_->allowSceneActivation = false;
    timer_ = 0;
    if (async_->isDone) co_return;
    co_await NextFrame();
    for (;;) {
        timer_ += Time::deltaTime;
        const float p = async_->progress;
        UIImage* bar = imgProgressBar.Get();
        const float f = bar ? bar->fillAmount : 0.0f;
        if (p < 0.9f) {
            const float fill = Lerp(f, p, timer_);
            if (bar) bar->fillAmount = fill;
            // The bar has caught up, so the next stretch eases from the start again.
            if (fill >= async_->progress) timer_ = 0;
        } else {
            const float fill = Lerp(f, 1.0f, timer_);
            if (bar) bar->fillAmount = fill;
            // Exact equality is reachable: once timer_ passes 1 the clamped factor is 1. Without a
            // bar f stays 0 and the timer alone gets there.
            if (fill == 1.0f) {
                async_->allowSceneActivation = true;
                co_return;
            }
        }
        if (async_->isDone) co_return;
        co_await NextFrame();
    }
}

}  // namespace ps
