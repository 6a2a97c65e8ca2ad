// Fixture for tests that drive the engine headless with simulated time and input.
#pragma once
#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <string>

#include "platform/Audio.h"
#include "platform/Haptics.h"
#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/InputScript.h"
#include "platform/LaunchOptions.h"
#include "platform/Log.h"
#include "platform/Prefs.h"
#include "platform/Random.h"
#include "platform/Resources.h"
#include "platform/Scene.h"
#include "platform/SceneManager.h"
#include "platform/SceneObject.h"
#include "platform/Screen.h"
#include "platform/Time.h"
#include "scenes/GameRegistry.h"

namespace ps::test {

/// Fresh engine, log capture, a throw-away preferences store and the source assets.
class SceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::Reset();
        LaunchOptions::testers = false;  // a player's game unless the test turns the aids on
        Screen::SetSize(720, 1280);
        Log::StartCapture();
        AudioSource::StartRecord();
        Haptics::StartRecord();
        Random::Seed(1234);
        Resources::SetDataFolder(PINSMITH_SOURCE_ASSETS);
        RegisterGame();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        for (char& c : name)
            if (c == '/') c = '_';
        prefsPath_ = ::testing::TempDir() + "pinsmith_" + std::to_string(::getpid()) + "_" + name + ".db";
        std::remove(prefsPath_.c_str());
        Prefs::SetBusyTimeout(Prefs::kDefaultBusyTimeoutMs);
        ASSERT_TRUE(Prefs::Open(prefsPath_));
    }
    void TearDown() override {
        Engine::Reset();
        LaunchOptions::testers = false;
        AudioSource::StopRecord();
        Haptics::StopRecord();
        Prefs::Close();
        std::remove(prefsPath_.c_str());
        std::remove((prefsPath_ + ".lock").c_str());
        Log::StopCapture();
    }

    /// Steps frames of 1/60 s real time for `seconds`.
    void RunFor(double seconds) {
        const long long n = static_cast<long long>(seconds / Engine::kFixedStep + 0.5);
        for (long long i = 0; i < n; ++i) Step();
    }
    /// Steps until `cond` holds or `limitSeconds` of real time pass; true when it held.
    bool RunUntil(const std::function<bool()>& cond, double limitSeconds) {
        const double end = Time::realtimeSinceStartup + limitSeconds;
        while (Time::realtimeSinceStartup < end) {
            if (cond()) return true;
            Step();
        }
        return cond();
    }
    void Step() { Engine::Step(Engine::kFixedStep); }
    /// Press and release at a screen point in the coming frame, then step it.
    void Tap(Vec2 p = Vec2(360, 640)) {
        Input::PressPointer(p);
        Input::ReleasePointer(p);
        Step();
    }
    /// Clicks the active button with this object name in the coming frame and steps it.
    bool Click(const std::string& name) {
        const bool ok = InputScript::ClickButton(name);
        Step();
        return ok;
    }
    bool Logged(const std::string& line) const { return Log::Contains(line); }
    int LoggedCount(const std::string& line) const { return Log::Count(line); }
    const std::string& PrefsPath() const { return prefsPath_; }

private:
    std::string prefsPath_;
};

}  // namespace ps::test
