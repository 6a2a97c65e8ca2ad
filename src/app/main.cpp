// pinsmith: the game. Picks a backend from the flags, opens the stores and runs frames.
#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <limits>
#include <random>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/DataFolder.h"
#include "app/Flags.h"
#include "app/FrameLoop.h"
#include "platform/Commands.h"
#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/InputRecorder.h"
#include "platform/InputScript.h"
#include "platform/LaunchOptions.h"
#include "platform/Log.h"
#include "platform/Prefs.h"
#include "platform/Random.h"
#include "platform/Resources.h"
#include "platform/SceneManager.h"
#include "platform/Screen.h"
#include "platform/TextEscape.h"
#include "platform/Time.h"
#include "platform/backend/Backend.h"
#include "platform/backend/MainLoop.h"
#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/services/OutboxSender.h"
#include "tools/bot/BotPlayer.h"
#include "scenes/GameRegistry.h"

// A build tree finds its data in the source tree; an installed binary is built without it.
#ifndef PINSMITH_SOURCE_ASSETS
#define PINSMITH_SOURCE_ASSETS ""
#endif

namespace {

// How long quitting waits for the collector to take what is still queued.
constexpr double kFlushSeconds = 3.0;

// Another game (or program) holds the preferences store.
constexpr int kExitStoreInUse = 3;

std::string FirstScene(const ps::Flags& f) {
    if (f.editor) return "StageEditor";
    if (!f.bench.empty()) return "Bench_" + f.bench;
    for (const char* s : {"Boot", "GamePlay"})
        if (ps::SceneManager::IsRegistered(s)) return s;
    return "Empty";
}

// The flags a replay needs besides the script and the seed.
std::string ReplayFlags(const ps::Flags& f) {
    std::string out;
    if (f.stage > 0) out += " --stage " + std::to_string(f.stage);
    if (f.testers) out += " --testers";
    if (f.editor) out += " --editor";
    if (!f.bench.empty()) out += " --bench " + f.bench;
    return out;
}

// Beside a recording, the preferences as the session found them: a replay that starts from a
// copy of them plays the same stages ("session.txt" gets "session.db").
std::string StartPrefsCopy(const std::string& recording, const std::string& prefs) {
    std::filesystem::path copy(recording);
    copy.replace_extension(".db");
    std::error_code ec;
    // Never over the recording itself, nor over the store in use.
    if (copy == std::filesystem::path(recording) || std::filesystem::equivalent(copy, prefs, ec)) return "";
    std::filesystem::copy_file(prefs, copy, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) {
        ps::Log::Write("Recording: cannot copy the preferences to '" + ps::Excerpt(copy.string(), 200) + "'");
        return "";
    }
    return copy.string();
}

// --record FILE, and for a window session also the player's last-session file (the one before
// it kept as previous-session.txt), so a bug report can carry the session that showed it.
bool StartRecording(ps::InputRecorder& recorder, const ps::Flags& f, unsigned seed, bool window) {
    namespace fs = std::filesystem;
    std::vector<std::string> paths;
    if (!f.record.empty()) paths.push_back(f.record);
    if (window) {
        const fs::path dir = ps::Application::PersistentDataPath();
        std::error_code ec;
        for (const char* ext : {".txt", ".db"})
            if (fs::exists(dir / (std::string("last-session") + ext), ec))
                fs::rename(dir / (std::string("last-session") + ext), dir / (std::string("previous-session") + ext), ec);
        paths.push_back((dir / "last-session.txt").string());
    }
    if (paths.empty()) return true;
    const std::string prefs = f.prefs.empty() ? ps::Prefs::DefaultPath() : f.prefs;
    bool copied = false;
    for (const std::string& p : paths) copied = !StartPrefsCopy(p, prefs).empty() || copied;
    const std::string replay = ReplayFlags(f) + (copied ? " --prefs COPY_OF_ITS.db" : "");
    std::vector<std::string> notes;
    if (copied) notes.push_back("the preferences the session started from are in the .db file of this name beside it");
    if (!recorder.Open(paths, seed, replay, notes) && !f.record.empty()) {
        std::fprintf(stderr, "pinsmith: cannot write the recording '%s'\n", f.record.c_str());
        return false;
    }
    return true;
}

long PeakKiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Kill tests: the process dies right after its Nth durable write, with no clean-up at all.
long long gKillAfterWrite = 0;
void KillAfterWrite(long long commitNumber) {
    if (commitNumber >= gKillAfterWrite) raise(SIGKILL);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    ps::Flags f;
    std::string error;
    if (!ps::ParseFlags(args, f, error)) {
        std::fprintf(stderr, "pinsmith: %s\n%s", error.c_str(), ps::Usage().c_str());
        return 2;
    }
    if (f.help) {
        std::fputs(ps::Usage().c_str(), stdout);
        return 0;
    }
    std::string data = ps::FindDataFolder(f.assets, ps::BinaryFolder(), PINSMITH_SOURCE_ASSETS);
    if (data.empty()) {
        std::fprintf(stderr, "pinsmith: no data folder found (looked beside the binary, in ../share/pinsmith and ./assets); give --assets DIR\n");
        data = "assets";
    }
    ps::Resources::SetDataFolder(data);
    ps::RegisterGame();
    if (!f.command.empty()) {
        const ps::Commands::Fn* cmd = ps::Commands::Find(f.command);
        if (!cmd) {
            std::fprintf(stderr, "pinsmith: unknown command '%s'\n%s", f.command.c_str(), ps::Usage().c_str());
            return 2;
        }
        return (*cmd)(f.commandArgs);
    }

    // What the frames use lives on the heap: in the browser main() returns before the first frame.
    struct Session {
        ps::InputScript script;
        std::unique_ptr<ps::Backend> window;
        std::unique_ptr<ps::HeadlessBackend> headless;
        std::unique_ptr<ps::FrameLoop> loop;
        ps::InputRecorder recorder;
        std::unique_ptr<ps::OutboxSender> sender;
        std::unique_ptr<ps::BotPlayer> bot;
    };
    auto session = std::make_unique<Session>();
    ps::InputScript& script = session->script;
    if (!f.script.empty() && !script.Load(f.script, &error)) {
        std::fprintf(stderr, "pinsmith: %s\n", error.c_str());
        return 2;
    }
    if (!f.log.empty() && !ps::Log::OpenFile(f.log)) {
        std::fprintf(stderr, "pinsmith: cannot write the log file '%s'\n", f.log.c_str());
        return 2;
    }
    // A replay takes its recording's seed unless told otherwise.
    const unsigned seed = f.seed ? *f.seed
                          : script.RecordedSeed() ? *script.RecordedSeed()
                                                  : static_cast<unsigned>(std::random_device{}());
    ps::Random::Seed(seed);
    ps::LaunchOptions::startStage = f.stage;
    ps::LaunchOptions::editor = f.editor;
    ps::LaunchOptions::testers = f.testers;
    ps::LaunchOptions::benchName = f.bench;

    std::unique_ptr<ps::Backend>& window = session->window;
    bool headless = f.headless;
    if (!headless) {
        window = ps::CreateWindowBackend();
        ps::BackendOptions bo;
        bo.screenshotPath = f.screenshot;
        bo.screenshotAt = f.at;
        bo.fixedStep = !f.screenshot.empty() || !f.script.empty();
        if (!window || !window->Init(bo)) {
            std::fprintf(stderr, "pinsmith: no window could be opened; running headless\n");
            window.reset();
            headless = true;
            if (!f.secondsGiven) {
                std::fprintf(stderr, "pinsmith: give --seconds for a headless run\n");
                return 2;
            }
        }
    }
    ps::LaunchOptions::headless = headless;
    // Before the store opens, so that a moved-aside notice reaches the console.
    if (headless) ps::Log::EnableConsole(true);
    const std::string prefsPath = f.prefs.empty() ? ps::Prefs::DefaultPath() : f.prefs;
    const ps::Prefs::OpenResult opened = ps::Prefs::OpenStore(prefsPath);
    if (opened != ps::Prefs::OpenResult::Ok) {
        if (opened != ps::Prefs::OpenResult::Unusable)
            std::fprintf(stderr, "pinsmith: %s\n", ps::Prefs::Explain(opened, prefsPath).c_str());
        if (window) window->Shutdown();
        return opened == ps::Prefs::OpenResult::Unusable ? 2 : kExitStoreInUse;
    }
    // Before the seed line, so what a recording logs about itself stays out of the replayed log.
    if (!StartRecording(session->recorder, f, seed, !headless)) return 2;
    ps::Log::Write("Seed " + std::to_string(seed));
    // A recording replays for as long as its session ran.
    double seconds = headless && !f.secondsGiven && script.RecordedEnd() ? *script.RecordedEnd() : f.seconds;
    // A bot run lasts as long as its stages take, unless --seconds caps it.
    if (f.bot > 0 && !f.secondsGiven) seconds = std::numeric_limits<double>::infinity();

    const std::string first = FirstScene(f);
    if (!ps::SceneManager::LoadScene(first)) {
        std::fprintf(stderr, "pinsmith: no scene named '%s'\n", first.c_str());
        return 2;
    }
    ps::Log::Write("Start scene '" + first + "'");
    if (f.killAfterWrite > 0) {
        gKillAfterWrite = f.killAfterWrite;
        ps::Prefs::SetCommitObserver(KillAfterWrite);
    }
    if (f.bot > 0) {
        session->bot = std::make_unique<ps::BotPlayer>(f.bot, seed);
        session->bot->Start();
    }
    ps::BotPlayer* bot = session->bot.get();
    ps::Backend* backend = window.get();
    if (headless) {
        session->headless = std::make_unique<ps::HeadlessBackend>(f.script.empty() ? nullptr : &script, seconds);
        backend = session->headless.get();
    }
    // The headless backend feeds its script itself and ends the run at --seconds.
    session->loop = std::make_unique<ps::FrameLoop>(
        *backend, !headless && !f.script.empty() ? &script : nullptr,
        !headless && f.secondsGiven ? std::optional<double>(f.seconds) : std::nullopt,
        session->recorder.IsOpen() ? &session->recorder : nullptr);
    ps::FrameLoop* loop = session->loop.get();
    ps::Engine::RegisterSystem(ps::Phase::Render, "backend", [loop] { loop->RenderPhase(); });

    // Without a collector the events stay queued in the store and nothing goes on the network.
    session->sender = ps::OutboxSender::FromSettings();
    ps::OutboxSender* sender = session->sender.get();

    const auto wallStart = std::chrono::steady_clock::now();
    return ps::RunMainLoop(
        [loop, sender, bot] {
            if (bot) bot->BeforeFrame();
            const bool more = loop->Frame();
            if (sender) sender->Pump(ps::Time::realtimeSinceStartup);
            if (!bot) return more;
            bot->AfterFrame();
            return more && !bot->Finished();
        },
        [s = session.release(), wallStart] {
            std::unique_ptr<Session> owned(s);
            int rc = 0;
            if (owned->bot) {
                const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
                rc = owned->bot->Finish(wall, PeakKiB());
            }
            owned->recorder.Close();
            if (owned->sender) owned->sender->Flush(kFlushSeconds);
            owned->sender.reset();
            if (owned->window) owned->window->Shutdown();
            ps::Prefs::Close();
            std::fflush(stdout);
            return rc;
        });
}
