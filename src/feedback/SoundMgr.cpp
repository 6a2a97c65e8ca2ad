/*
 * Sends sound effects through one shared source as one-shots, so a new effect does not cut off the
 * last. The sound switch acts through that source's volume, which is refreshed at the first frame
 * and by CheckOnOff.
 */
#include "feedback/SoundMgr.h"

#include "platform/Log.h"
#include "progress/SettingsData.h"

namespace ps {

SoundMgr::SoundMgr() {
    Expose("CheckOnOff", &SoundMgr::CheckOnOff);
    Expose("CallSfx_Click01", &SoundMgr::CallSfx_Click01);
    Expose("CallSfx_Win", &SoundMgr::CallSfx_Win);
    Expose("CallSfx_Miss", &SoundMgr::CallSfx_Miss);
}

void SoundMgr::OnCreate() { RegisterSingle(this); }

void SoundMgr::OnFirstFrame() { CheckOnOff(); }

void SoundMgr::CheckOnOff() {
    // Without a settings store the switch counts as on (the accessor logs its line).
    SettingsData* s = SettingsData::Instance();
    const bool on = !s || s->bOnSound;
    if (myAs) myAs->SetVolume(on ? 1.0f : 0.0f);
}

// An unset source or clip makes the call do nothing.
void SoundMgr::CallSfx(const std::shared_ptr<AudioClip>& ac) {
    if (myAs && ac) myAs->PlayOneShot(ac);
}

void SoundMgr::CallSfx_Click01() {
    Log::Write("--Click");
    CallSfx(acClick01);
}

void SoundMgr::CallSfx_Win() { CallSfx(acWin); }

void SoundMgr::CallSfx_Miss() { CallSfx(acMiss); }

}  // namespace ps
