// pinsmith: the game. Picks a backend from the flags, opens the stores and runs frames.
#include <cstdio>
#include <random>
#include <filesystem>
#include <string>
#include <vector>

#include "app/Flags.h"
#include "platform/Commands.h"
#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/InputScript.h"
#include "platform/LaunchOptions.h"
#include "platform/Log.h"
#include "platform/Prefs.h"
#include "platform/Random.h"
#include "platform/Resources.h"
#include "platform/SceneManager.h"
#include "platform/Screen.h"
#include "platform/Time.h"
#include "platform/backend/Backend.h"
#include "platform/backend/headless/HeadlessBackend.h"

#ifndef PINSMITH_SOURCE_ASSETS
#define PINSMITH_SOURCE_ASSETS "assets"
#endif

namespace {

// The data folder: --assets, else ./assets, else the source tree's.
std::string FindAssets(const std::string& flag) {
    if (!flag.empty()) return flag;
    std::error_code ec;
    if (std::filesystem::is_directory("assets/Resources", ec)) return "assets";
    return PINSMITH_SOURCE_ASSETS;
}

std::string FirstScene(const ps::Flags& f) {
    if (f.editor) return "StageEditor";
    if (!f.bench.empty()) return "Bench_" + f.bench;
    for (const char* s : {"Boot", "GamePlay"})
        if (ps::SceneManager::IsRegistered(s)) return s;
    return "Empty";
}

// One loop for both backends, so the headless game is the game the window shows.
int Run(const ps::Flags& f, ps::InputScript& script, ps::Backend& backend, bool headless) {
    const bool scripted = !headless && !f.script.empty();
    while (!ps::Application::QuitRequested()) {
        if (!backend.PollEvents()) break;
        const float dt = backend.FrameDelta();
        if (scripted) script.Apply(ps::Time::realtimeSinceStartup + dt);
        ps::Engine::Step(dt);
        if (!backend.Present()) break;
        if (!headless && f.secondsGiven && ps::Time::realtimeSinceStartup >= f.seconds) break;
    }
    return 0;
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
    ps::Resources::SetDataFolder(FindAssets(f.assets));
    if (!f.command.empty()) {
        const ps::Commands::Fn* cmd = ps::Commands::Find(f.command);
        if (!cmd) {
            std::fprintf(stderr, "pinsmith: unknown command '%s'\n%s", f.command.c_str(), ps::Usage().c_str());
            return 2;
        }
        return (*cmd)({});
    }

    ps::InputScript script;
    if (!f.script.empty() && !script.Load(f.script, &error)) {
        std::fprintf(stderr, "pinsmith: %s\n", error.c_str());
        return 2;
    }
    if (!f.log.empty() && !ps::Log::OpenFile(f.log)) {
        std::fprintf(stderr, "pinsmith: cannot write the log file '%s'\n", f.log.c_str());
        return 2;
    }
    if (!ps::Prefs::Open(f.prefs.empty() ? ps::Prefs::DefaultPath() : f.prefs)) return 2;

    ps::Random::Seed(f.seed.value_or(static_cast<unsigned>(std::random_device{}())));
    ps::LaunchOptions::startStage = f.stage;
    ps::LaunchOptions::editor = f.editor;
    ps::LaunchOptions::benchName = f.bench;

    std::unique_ptr<ps::Backend> window;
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
    if (headless) ps::Log::EnableConsole(true);

    const std::string first = FirstScene(f);
    if (!ps::SceneManager::LoadScene(first)) {
        std::fprintf(stderr, "pinsmith: no scene named '%s'\n", first.c_str());
        return 2;
    }
    ps::Log::Write("Start scene '" + first + "'");
    ps::HeadlessBackend headlessBackend(f.script.empty() ? nullptr : &script, f.seconds);
    ps::Backend& backend = headless ? static_cast<ps::Backend&>(headlessBackend) : *window;
    ps::Engine::RegisterSystem(ps::Phase::Render, "backend", [&backend] { backend.Render(); });
    const int rc = Run(f, script, backend, headless);
    if (window) window->Shutdown();
    ps::Prefs::Close();
    std::fflush(stdout);
    return rc;
}
