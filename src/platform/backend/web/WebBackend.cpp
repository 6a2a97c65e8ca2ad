#include "platform/backend/web/WebBackend.h"

#include <algorithm>

#include <emscripten/emscripten.h>

#include "platform/LaunchOptions.h"
#include "platform/LeaveHook.h"
#include "platform/Log.h"
#include "platform/Prefs.h"
#include "platform/Resources.h"
#include "platform/Scene.h"
#include "platform/SceneManager.h"
#include "platform/Time.h"
#include "platform/backend/PageMapping.h"
#include "platform/backend/web/WebPage.h"

// The page calls this when it is hidden or closed: whatever the game must not lose is
// written now (the page then copies the store out).
extern "C" EMSCRIPTEN_KEEPALIVE void ps_page_leaving() { ps::LeaveHook::Run(); }

namespace ps {

std::unique_ptr<Backend> CreateWindowBackend() { return std::make_unique<WebBackend>(); }

namespace {

WindowDef WebWindow() {
    WindowDef d;
    d.gles = true;
    d.resizable = false;  // the page sizes the canvas, not the browser window
    return d;
}

}  // namespace

void WebHaptics::PlayPattern(const std::vector<int>& timingsMs, const std::vector<int>& amplitudes) {
    page::Vibrate(OnOffPattern(timingsMs, amplitudes));
}

void WebHaptics::Vibrate(int durationMs, int amplitude) {
    if (durationMs <= 0 || amplitude <= 0) return;
    page::Vibrate({std::min(durationMs, 10000)});
}

WebBackend::WebBackend() : SdlBackend(WebWindow()) {}

bool WebBackend::Init(const BackendOptions& options) {
    Log::EnableConsole(true);  // the game's log lines go to the browser's console
    BackendOptions o = options;
    int w = 0, h = 0;
    if (page::FitSize(w, h)) {
        o.width = w;
        o.height = h;
        boxWidth_ = w;
        boxHeight_ = h;
    }
    if (!SdlBackend::Init(o)) return false;
    Haptics::SetDevice(&haptics_);
    Prefs::OnWritten([] { page::SyncFiles(); });
    page::SyncFiles();  // the store may just have been made or moved aside
    Resources::SetFeed({page::Pending, page::Waiting, page::Settled});
    // The page's loader shows the game's title while the files download.
    LaunchOptions::titleShownSeconds = page::LoaderSeconds();
    FollowPage();
    return true;
}

void WebBackend::Shutdown() {
    Haptics::SetDevice(nullptr);
    Prefs::OnWritten(nullptr);
    Resources::SetFeed({});
    SdlBackend::Shutdown();
}

void WebBackend::FollowPage() {
    int w = 0, h = 0;
    if (page::FitSize(w, h) && (w != boxWidth_ || h != boxHeight_)) {
        boxWidth_ = w;
        boxHeight_ = h;
        Window().Resize(w, h);
    }
}

bool WebBackend::PollEvents() {
    FollowPage();
    if (!SdlBackend::PollEvents()) return false;
    const page::Insets i = page::SafeInsets();
    Screen::safeArea = SafeAreaOf(Screen::width, Screen::height, static_cast<float>(boxWidth_),
                                  static_cast<float>(boxHeight_), i.left, i.bottom, i.right, i.top);
    return true;
}

void WebBackend::TellPage() {
    const Scene* active = SceneManager::ActiveScene();
    const std::string scene = active ? active->Name() : std::string();
    if (scene != shownScene_) {
        shownScene_ = scene;
        page::SceneShown(scene);
    }
    const int awake = Screen::sleepTimeout == Screen::kNeverSleep ? 1 : 0;
    if (awake != keepAwake_) {
        keepAwake_ = awake;
        page::KeepAwake(awake == 1);
    }
}

bool WebBackend::Present() {
    const bool go = SdlBackend::Present();
    page::FrameShown(Time::realtimeSinceStartup);
    TellPage();
    return go;
}

}  // namespace ps
