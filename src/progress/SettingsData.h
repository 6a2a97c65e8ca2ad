// The user's three switches (haptics, sound, music), kept in the preferences store.
#pragma once
#include <string>

#include "platform/Behaviour.h"
#include "platform/SingleInstance.h"

namespace ps {

class SettingsData : public Behaviour, public SingleInstance<SettingsData> {
public:
    static constexpr const char* kNullLine = " SettingData is null";

    bool bOnHaptic = false;  ///< false until the first load
    bool bOnSound = false;
    bool bOnBgm = false;
    std::string kHaptic = "haptic";
    std::string kSound = "sound";
    std::string kBgm = "bgm";

    /// Reads the switches: a missing key or a stored 1 is on, anything else off. Writes nothing.
    void LoadSettings();
    /// Writes all three switches as 1 or 0, in one transaction. A switch whose stored value
    /// could not be read is left alone until the user changes it.
    void SaveSettings();

    /// True exactly when `value` is 1.
    static bool GetBoolFromInt(int value) { return value == 1; }
    static int GetIntFromBool(bool value) { return value ? 1 : 0; }

    void OnCreate() override;
    void OnFirstFrame() override;

private:
    /// Per switch: the stored value could not be read, the field holds the default "on".
    bool unread_[3] = {false, false, false};
};

}  // namespace ps
