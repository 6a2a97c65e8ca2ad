// The play scene's feedback objects, built by the real builder in a scene of their own.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "feedback/FxMgr.h"
#include "feedback/MusicMgr.h"
#include "feedback/SoundMgr.h"
#include "progress/SettingsData.h"
#include "progress/SettingsMgr.h"
#include "scenes/FeedbackBuilder.h"
#include "support/SceneTest.h"
#include "platform/Haptics.h"

namespace ps::test {

class FeedbackTest : public SceneTest {
protected:
    /// Builds the feedback scene and steps its first frame.
    void Load() {
        SceneManager::Register("FeedbackT", [this](Scene& s) { parts = BuildFeedback(s); });
        SceneManager::LoadScene("FeedbackT");
        Step();
    }
    /// Leaves the run and comes back with the same preferences file, as a restart does.
    void Restart() {
        Engine::Reset();
        Prefs::Close();
        ASSERT_TRUE(Prefs::Open(PrefsPath()));
        AudioSource::ClearRecord();
        Haptics::ClearRecord();
        Load();
    }
    /// A clip that needs no file; `seconds` long.
    static std::shared_ptr<AudioClip> FakeClip(const std::string& name, float seconds = 30.0f) {
        auto c = std::make_shared<AudioClip>();
        c->name = name;
        c->lengthSeconds = seconds;
        return c;
    }
    /// Recorded audio events of one source object, optionally of one kind.
    static std::vector<AudioEvent> Events(const std::string& source) {
        std::vector<AudioEvent> out;
        for (const AudioEvent& e : AudioSource::Recorded())
            if (e.source == source) out.push_back(e);
        return out;
    }
    static std::vector<AudioEvent> Events(const std::string& source, AudioEvent::Kind kind) {
        std::vector<AudioEvent> out;
        for (const AudioEvent& e : Events(source))
            if (e.kind == kind) out.push_back(e);
        return out;
    }
    float SfxVolume() const { return parts.soundMgr->myAs->Volume(); }
    float BgmVolume() const { return parts.musicMgr->myAs->Volume(); }

    FeedbackParts parts;
};

}  // namespace ps::test
