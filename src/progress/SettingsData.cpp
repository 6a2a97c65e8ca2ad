#include "progress/SettingsData.h"

#include "platform/Log.h"
#include "platform/Prefs.h"

namespace ps {

void SettingsData::OnCreate() { RegisterSingle(this); }

void SettingsData::OnFirstFrame() { LoadSettings(); }

void SettingsData::LoadSettings() {
    // A missing key reads as on; the default is never written back here.
    bool* fields[3] = {&bOnHaptic, &bOnSound, &bOnBgm};
    const std::string* keys[3] = {&kHaptic, &kSound, &kBgm};
    for (int i = 0; i < 3; ++i) {
        int v = 1;
        unread_[i] = Prefs::TryGetInt(*keys[i], v) == PrefsRead::Failed;
        *fields[i] = unread_[i] || GetBoolFromInt(v);
    }
}

void SettingsData::SaveSettings() {
    const bool values[3] = {bOnHaptic, bOnSound, bOnBgm};
    const std::string* keys[3] = {&kHaptic, &kSound, &kBgm};
    Prefs::Batch batch;
    for (int i = 0; i < 3; ++i) {
        // Still the default that stood in for an unreadable value: the stored one may differ.
        if (unread_[i] && values[i]) {
            Log::Write(" SettingsData: '" + *keys[i] + "' could not be read earlier; left as stored");
            continue;
        }
        batch.SetInt(*keys[i], GetIntFromBool(values[i]));
    }
    // Written, or waiting for a later try that keeps it: the user's values stand.
    if (batch.Commit() || Prefs::HasPending())
        for (int i = 0; i < 3; ++i) unread_[i] = unread_[i] && values[i];
}

}  // namespace ps
