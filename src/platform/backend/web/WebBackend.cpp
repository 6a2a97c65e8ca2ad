#include "platform/backend/web/WebBackend.h"

#include <algorithm>

#include <emscripten/emscripten.h>

#include "platform/Engine.h"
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
// A frame in parts is taken to the end of its step first, so the game is left between steps.
extern "C" EMSCRIPTEN_KEEPALIVE void ps_page_leaving() {
    ps::Engine::FinishStep();
    ps::LeaveHook::Run();
}

namespace ps {
namespace {
WebBackend* gRunning = nullptr;  // the backend between Init and Shutdown
}  // namespace
}  // namespace ps

// The page calls this at each gesture (the end of a touch, a click, a key).
extern "C" EMSCRIPTEN_KEEPALIVE void ps_page_gesture() {
    if (ps::gRunning) ps::gRunning->Gestured();
}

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

bool LateAudio::Open() {
    if (open_ || tried_) return open_;
    tried_ = true;
    if (!audio_.Open()) return false;
    open_ = true;
    // What was started before the gesture and still plays: the music and any other loop.
    std::vector<AudioSource*> waiting;
    waiting.swap(looping_);
    for (AudioSource* src : waiting)
        if (src->IsPlaying()) audio_.Play(*src);
    return true;
}

void LateAudio::Play(AudioSource& src) {
    if (open_) return audio_.Play(src);
    if (src.loop && std::find(looping_.begin(), looping_.end(), &src) == looping_.end()) looping_.push_back(&src);
}

void LateAudio::Stop(AudioSource& src) {
    if (open_) return audio_.Stop(src);
    looping_.erase(std::remove(looping_.begin(), looping_.end(), &src), looping_.end());
}

// A one-shot from before the gesture is over by the time sound can start.
void LateAudio::PlayOneShot(AudioSource& src, const AudioClip& clip, float volume) {
    if (open_) audio_.PlayOneShot(src, clip, volume);
}

void LateAudio::SetVolume(AudioSource& src, float volume) {
    if (open_) audio_.SetVolume(src, volume);  // a waiting source starts at its volume then
}

void LateAudio::PauseAll(bool paused) {
    if (open_) audio_.PauseAll(paused);
}

void LateAudio::Forget(AudioSource& src) {
    if (open_) return audio_.Forget(src);
    looping_.erase(std::remove(looping_.begin(), looping_.end(), &src), looping_.end());
}

WebBackend::WebBackend() : SdlBackend(WebWindow()) {}

bool WebBackend::OpenWindow(const BackendOptions& options) {
    Log::EnableConsole(true);  // the game's log lines go to the browser's console
    BackendOptions o = options;
    int w = 0, h = 0;
    if (page::FitSize(w, h)) {
        o.width = w;
        o.height = h;
        boxWidth_ = w;
        boxHeight_ = h;
    }
    return SdlBackend::OpenWindow(o);
}

void WebBackend::FinishInit() {
    if (gRunning == this) return;
    SdlBackend::FinishInit();
    Haptics::SetDevice(&haptics_);
    AudioSource::SetDevice(&audio_);
    gRunning = this;
    if (page::Gestured()) Gestured();  // the player touched the page while it loaded
    Prefs::OnWritten([] { page::SyncFiles(); });
    page::SyncFiles();  // the store may just have been made or moved aside
    Resources::SetFeed({page::Pending, page::Waiting, page::Settled});
    // The page's loader shows the game's title while the files download.
    LaunchOptions::titleShownSeconds = page::LoaderSeconds();
    FollowPage();
}

void WebBackend::Gestured() {
    if (!audio_.IsOpen()) audio_.Open();
}

void WebBackend::Shutdown() {
    if (gRunning == this) gRunning = nullptr;
    if (AudioSource::Device() == &audio_) AudioSource::SetDevice(nullptr);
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
    if (!HeldBack()) page::FrameShown(Time::realtimeSinceStartup);
    TellPage();
    return go;
}

}  // namespace ps
