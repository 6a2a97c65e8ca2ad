/*
 * Plays background music through one source, swapping its clip on request. The music switch is
 * read at the first frame and whenever CheckOnOff is called, so a changed setting takes effect
 * with that call.
 */
#include "feedback/MusicMgr.h"

#include "progress/SettingsData.h"

namespace ps {

MusicMgr::MusicMgr() {
    Expose("CheckOnOff", &MusicMgr::CheckOnOff);
    Expose("CallBgm_01", &MusicMgr::CallBgm_01);
    Expose("CallBgm_02", &MusicMgr::CallBgm_02);
}

void MusicMgr::OnCreate() { RegisterSingle(this); }

void MusicMgr::OnFirstFrame() { CheckOnOff(); }

void MusicMgr::CheckOnOff() {
    SettingsData* s = SettingsData::Instance();
    // Without a settings store music counts as on.
    const bool on = !s || s->bOnBgm;
    if (myAs) myAs->SetVolume(on ? 1.0f : 0.0f);
}

void MusicMgr::CallBgm(const std::shared_ptr<AudioClip>& ac) {
    AudioSource* as = myAs.Get();
    if (!as) return;
    if (as->IsPlaying()) as->Stop();
    as->clip = ac;
    as->Play();
}

void MusicMgr::CallBgm_01() { CallBgm(acBg01); }

void MusicMgr::CallBgm_02() { CallBgm(acBg02); }

}  // namespace ps
