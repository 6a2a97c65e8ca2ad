/*
 * Looks up the developer key and lets it out only after a check of its length and alphabet. Each
 * refusal yields nullopt and, when the caller passed `why`, a sentence that names the settings or
 * the length found.
 */
#include "services/AttributionSettings.h"

#include "platform/Setting.h"

namespace ps {

bool AttributionSettings::IsWellFormed(const std::string& key) {
    if (key.size() != kDevKeyLength) return false;
    for (char c : key) {
        // Explicit ranges keep the test independent of the locale and of negative char values,
        // which std::isalnum must not be given.
        const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alnum) return false;
    }
    return true;
}

std::optional<std::string> AttributionSettings::DevKey(std::string* why) {
    const std::optional<SettingValue> setting = ReadSetting(kDevKeyEnv, kDevKeyPref);
    const std::string key = setting ? setting->value : "";
    const std::string from = setting ? setting->from : "";
    // A setting that is absent and one that holds empty text are refused alike.
    if (key.empty()) {
        if (why)
            *why = std::string("no developer key: set the environment variable ") + kDevKeyEnv + " or the preference \"" +
                   kDevKeyPref + "\"";
        return std::nullopt;
    }
    if (!IsWellFormed(key)) {
        if (why)
            *why = "the developer key in " + from + " is not " + std::to_string(kDevKeyLength) + " letters and digits (" +
                   std::to_string(key.size()) + " characters)";
        return std::nullopt;
    }
    return key;
}

}  // namespace ps
