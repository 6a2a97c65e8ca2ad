#include "progress/SettingsData.h"

#include "platform/Prefs.h"

namespace ps {

void SettingsData::OnCreate() { RegisterSingle(this); }

void SettingsData::OnFirstFrame() { LoadSettings(); }

void SettingsData::LoadSettings() {
    // A missing key reads as on; the default is never written back here.
    bOnHaptic = GetBoolFromInt(Prefs::GetInt(kHaptic, 1));
    bOnSound = GetBoolFromInt(Prefs::GetInt(kSound, 1));
    bOnBgm = GetBoolFromInt(Prefs::GetInt(kBgm, 1));
}

void SettingsData::SaveSettings() {
    Prefs::SetInt(kHaptic, GetIntFromBool(bOnHaptic));
    Prefs::SetInt(kSound, GetIntFromBool(bOnSound));
    Prefs::SetInt(kBgm, GetIntFromBool(bOnBgm));
}

}  // namespace ps
