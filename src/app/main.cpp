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
#include "flow/PlayEvents.h"
#include "tools/bot/BotCrowd.h"
#include "tools/bot/BotPlayer.h"
#include "scenes/GameRegistry.h"
#include "flow/GameLaunch.h"

// A build tree finds its data in the source tree; an installed binary is built without it.
#ifndef PINSMITH_SOURCE_ASSETS
#define PINSMITH_SOURCE_ASSETS ""
#endif

namespace {

// How long quitting waits for the collector to take what is still queued.
constexpr double kFlushSeconds = 3.0;

// Another game (or program) holds the preferences store.
constexpr int kExitStoreInUse = 3;
// A headless run whose progress or settings could not all be written.
constexpr int kExitNotSaved = 4;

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

// What the frames use lives on the heap: in the browser main() returns before the first frame.
struct Session {
    ps::Flags flags;
    unsigned seed = 0;
    bool headless = false;
    double seconds = 0;  // how long a headless run lasts
    ps::InputScript script;
    std::unique_ptr<ps::Backend> window;
    std::unique_ptr<ps::HeadlessBackend> headlessBackend;
    std::unique_ptr<ps::FrameLoop> loop;
    ps::InputRecorder recorder;
    std::unique_ptr<ps::OutboxSender> sender;
    std::unique_ptr<ps::BotPlayer> bot;
};

// A step of the start-up that cannot go on gives the process's exit code.
using Exit = std::optional<int>;

// The flags, the data folder and the scene registry; a command (--check-stages and the like)
// runs here and ends the process.
Exit ReadFlags(const std::vector<std::string>& args, ps::Flags& f) {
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
    return std::nullopt;
}

// The input script, the log file, the seed and what the scenes read of the flags.
Exit ReadSessionInputs(Session& s) {
    const ps::Flags& f = s.flags;
    std::string error;
    if (!f.script.empty() && !s.script.Load(f.script, &error)) {
        std::fprintf(stderr, "pinsmith: %s\n", error.c_str());
        return 2;
    }
    if (!f.log.empty() && !ps::Log::OpenFile(f.log)) {
        std::fprintf(stderr, "pinsmith: cannot write the log file '%s'\n", f.log.c_str());
        return 2;
    }
    // A replay takes its recording's seed unless told otherwise.
    s.seed = f.seed ? *f.seed
             : s.script.RecordedSeed() ? *s.script.RecordedSeed()
                                       : static_cast<unsigned>(std::random_device{}());
    ps::Random::Seed(s.seed);
    ps::GameLaunch::startStage = f.stage;
    ps::LaunchOptions::editor = f.editor;
    ps::LaunchOptions::testers = f.testers;
    ps::LaunchOptions::benchName = f.bench;
    return std::nullopt;
}

// A window unless --headless; a run whose window cannot open goes on headless.
Exit OpenBackend(Session& s) {
    const ps::Flags& f = s.flags;
    s.headless = f.headless;
    if (!s.headless) {
        s.window = ps::CreateWindowBackend();
        ps::BackendOptions bo;
        bo.screenshotPath = f.screenshot;
        bo.screenshotAt = f.at;
        bo.fixedStep = !f.screenshot.empty() || !f.script.empty();
        if (!s.window || !s.window->OpenWindow(bo)) {
            std::fprintf(stderr, "pinsmith: no window could be opened; running headless\n");
            s.window.reset();
            s.headless = true;
            if (!f.secondsGiven) {
                std::fprintf(stderr, "pinsmith: give --seconds for a headless run\n");
                return 2;
            }
        }
    }
    ps::LaunchOptions::headless = s.headless;
    // Before the store opens, so that a moved-aside notice reaches the console.
    if (s.headless) ps::Log::EnableConsole(true);
    return std::nullopt;
}

// The rest of the window's set-up (its renderer, sound and vibration): a step of its own, after
// the window's.
Exit FinishBackend(Session& s) {
    if (s.window) s.window->FinishInit();
    return std::nullopt;
}

// The preferences store.
Exit OpenStore(Session& s) {
    const ps::Flags& f = s.flags;
    const std::string prefsPath = f.prefs.empty() ? ps::Prefs::DefaultPath() : f.prefs;
    const ps::Prefs::OpenResult opened = ps::Prefs::OpenStore(prefsPath);
    if (opened != ps::Prefs::OpenResult::Ok) {
        if (opened != ps::Prefs::OpenResult::Unusable)
            std::fprintf(stderr, "pinsmith: %s\n", ps::Prefs::Explain(opened, prefsPath).c_str());
        if (s.window) s.window->Shutdown();
        return opened == ps::Prefs::OpenResult::Unusable ? 2 : kExitStoreInUse;
    }
    return std::nullopt;
}

// The recording, which copies the store as it was found; a step of its own, after the store's.
Exit OpenRecording(Session& s) {
    // Before the seed line, so what a recording logs about itself stays out of the replayed log.
    if (!StartRecording(s.recorder, s.flags, s.seed, !s.headless)) return 2;
    ps::Log::Write("Seed " + std::to_string(s.seed));
    return std::nullopt;
}

// The first scene, the bot, the frame loop and the outbox's sender.
Exit StartSession(Session& s) {
    const ps::Flags& f = s.flags;
    // A recording replays for as long as its session ran.
    s.seconds = s.headless && !f.secondsGiven && s.script.RecordedEnd() ? *s.script.RecordedEnd() : f.seconds;
    // A bot run lasts as long as its stages take, unless --seconds caps it.
    if (f.bot > 0 && !f.secondsGiven) s.seconds = std::numeric_limits<double>::infinity();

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
        s.bot = std::make_unique<ps::BotPlayer>(f.bot, s.seed);
        s.bot->PlayInFrames();
    }
    ps::Backend* backend = s.window.get();
    if (s.headless) {
        s.headlessBackend = std::make_unique<ps::HeadlessBackend>(f.script.empty() ? nullptr : &s.script, s.seconds);
        backend = s.headlessBackend.get();
    }
    // The headless backend feeds its script itself and ends the run at --seconds.
    s.loop = std::make_unique<ps::FrameLoop>(
        *backend, !s.headless && !f.script.empty() ? &s.script : nullptr,
        !s.headless && f.secondsGiven ? std::optional<double>(f.seconds) : std::nullopt,
        s.recorder.IsOpen() ? &s.recorder : nullptr);

    // Without a collector the events stay queued in the store and nothing goes on the network.
    s.sender = ps::OutboxSender::FromSettings();
    if (ps::OutboxSender* sender = s.sender.get())
        ps::Engine::RegisterSystem(ps::Phase::Services, "outbox", [sender] { sender->Pump(ps::Time::realtimeSinceStartup); });
    return std::nullopt;
}

// Runs frames until the game is over, then the bot's verdict, the recording, the last send
// and the store's close.
int RunFrames(std::unique_ptr<Session> session) {
    ps::FrameLoop* loop = session->loop.get();
    ps::BotPlayer* bot = session->bot.get();
    const auto wallStart = std::chrono::steady_clock::now();
    return ps::RunMainLoop(
        [loop, bot](double budgetSeconds) {
            const ps::FrameStatus status = loop->Part(budgetSeconds);
            if (status == ps::FrameStatus::Done && bot && bot->Finished()) return ps::FrameStatus::Over;
            return status;
        },
        [s = session.release(), wallStart] {
            std::unique_ptr<Session> owned(s);
            // What still waits for the store goes in now, or is reported, before anything
            // reads the file for the last time.
            ps::Prefs::FlushPending();
            int rc = 0;
            if (owned->bot) {
                const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
                rc = owned->bot->Finish(wall, PeakKiB());
            }
            owned->recorder.Close();
            ps::PlayEvents::EndSession();  // queued before the last send, so it can go with it
            if (owned->sender) owned->sender->Flush(kFlushSeconds);
            owned->sender.reset();
            if (owned->window) owned->window->Shutdown();
            ps::Prefs::Close();
            std::fflush(stdout);
            // The store's failure explains a bot's too: progress that was not kept.
            if (owned->headless && !ps::Prefs::AllKept()) rc = kExitNotSaved;
            return rc;
        });
}

// --bot N --players P: the human-like players, each on a fresh store of its own under --prefs.
int RunPlayers(Session& s) {
    if (Exit e = ReadSessionInputs(s)) return *e;
    const ps::Flags& f = s.flags;
    ps::CrowdOptions o;
    o.players = f.players;
    o.attempts = f.bot;
    o.lagMs = f.lagMs;
    o.spreadMs = f.spreadMs;
    o.patience = f.patience;
    o.seed = s.seed;
    o.folder = f.prefs;
    return ps::RunBotCrowd(o);
}

}  // namespace

int main(int argc, char** argv) {
    auto session = std::make_unique<Session>();
    if (Exit e = ReadFlags(std::vector<std::string>(argv + 1, argv + argc), session->flags)) return *e;
    if (session->flags.players > 0) return RunPlayers(*session);
    // Shared by the steps and the frames; whichever runs last frees the session.
    auto held = std::make_shared<std::unique_ptr<Session>>(std::move(session));
    std::vector<ps::StartStep> steps;
    for (Exit (*step)(Session&) : {ReadSessionInputs, OpenBackend, FinishBackend, OpenStore, OpenRecording, StartSession})
        steps.push_back([held, step] { return step(**held); });
    return ps::RunStartSteps(std::move(steps), [held] { return RunFrames(std::move(*held)); });
}
