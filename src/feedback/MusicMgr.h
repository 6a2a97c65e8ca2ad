// Background music. The music switch sets the volume; the track keeps playing silently.
#pragma once
#include <memory>

#include "platform/Audio.h"
#include "platform/Behaviour.h"
#include "platform/Object.h"
#include "platform/SingleInstance.h"

namespace ps {

class MusicMgr : public Behaviour, public SingleInstance<MusicMgr> {
public:
    static constexpr const char* kNullLine = " musicmgr is null";

    MusicMgr();

    Ref<AudioSource> myAs;  ///< the music source (looping is set in the scene)
    std::shared_ptr<AudioClip> acBg01;
    std::shared_ptr<AudioClip> acBg02;

    /// Volume 1.0 when music is switched on, else 0.0.
    void CheckOnOff();
    /// Stops what plays, assigns `ac` and plays it from the start; the volume is left alone.
    void CallBgm(const std::shared_ptr<AudioClip>& ac);
    void CallBgm_01();
    void CallBgm_02();

    void OnCreate() override;
    void OnFirstFrame() override;
};

}  // namespace ps
