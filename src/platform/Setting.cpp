/*
 * Looks a setting up in two places in turn and returns its text with a phrase naming the source.
 */
#include "platform/Setting.h"

#include <cstdlib>

#include "platform/Prefs.h"

namespace ps {

std::optional<SettingValue> ReadSetting(const char* envName, const char* prefKey) {
    // A variable set to an empty string counts as unset here.
    if (const char* env = std::getenv(envName); env && *env)
        return SettingValue{env, std::string("the environment variable ") + envName};
    if (Prefs::HasKey(prefKey))
        return SettingValue{Prefs::GetString(prefKey), std::string("the preference \"") + prefKey + "\""};
    return std::nullopt;
}

}  // namespace ps
