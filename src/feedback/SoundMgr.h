// The one place sound effects play. The sound switch sets the source's volume, never skips.
#pragma once
#include <memory>

#include "platform/Audio.h"
#include "platform/Behaviour.h"
#include "platform/Object.h"
#include "platform/SingleInstance.h"

namespace ps {

class SoundMgr : public Behaviour, public SingleInstance<SoundMgr> {
public:
    static constexpr const char* kNullLine = " soundMgr is null";

    SoundMgr();

    Ref<AudioSource> myAs;  ///< every effect plays through it
    std::shared_ptr<AudioClip> acClick01;
    std::shared_ptr<AudioClip> acWin;
    std::shared_ptr<AudioClip> acMiss;

    /// Volume 1.0 when sound is switched on, else 0.0.
    void CheckOnOff();
    /// Plays `ac` once as a one-shot; effects may overlap.
    void CallSfx(const std::shared_ptr<AudioClip>& ac);
    void CallSfx_Click01();
    void CallSfx_Win();
    void CallSfx_Miss();

    void OnCreate() override;
    void OnFirstFrame() override;
};

}  // namespace ps
