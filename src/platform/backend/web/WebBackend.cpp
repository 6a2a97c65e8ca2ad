#include "platform/backend/web/WebBackend.h"

#include <algorithm>

#include "platform/Log.h"
#include "platform/Prefs.h"
#include "platform/Resources.h"
#include "platform/Time.h"
#include "platform/backend/PageMapping.h"
#include "platform/backend/web/WebPage.h"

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

bool WebBackend::Present() {
    const bool go = SdlBackend::Present();
    page::FrameShown(Time::realtimeSinceStartup);
    return go;
}

}  // namespace ps
