/*
 * Builds the play statistics records and appends them to the outbox. GameMgr notes the stage at
 * set-up and raises an attempt when it ends; EndSession closes with the stage last noted. That
 * stage lives in one process-wide state, updated whether or not sharing is on, while records are
 * built only when it is.
 */
#include "flow/PlayEvents.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "platform/Engine.h"
#include "platform/Outbox.h"
#include "platform/Prefs.h"
#include "platform/services/OutboxSender.h"

namespace ps {
namespace {

struct State {
    int stage = 0;  ///< 0: no stage played this session
};
// Allocated once and never freed, so it stays usable while other statics are destroyed at exit.
State& S() {
    static State* s = new State;
    return *s;
}

void WatchReset() {
    static long long hookedAt = -1;
    if (Engine::NeedsHook(hookedAt)) Engine::AddResetListener("play events", [] { S() = State{}; });
}

// Whole milliseconds are all a tap's timing means; a pass that never crosses the circle is null.
nlohmann::ordered_json Ms(const std::optional<double>& v) {
    // Halves round away from zero: 12.5 becomes 13 and -12.5 becomes -13. Infinity and NaN also
    // become null.
    if (!v || !std::isfinite(*v)) return nullptr;
    return static_cast<long long>(std::llround(*v));
}

nlohmann::ordered_json Common() {
    nlohmann::ordered_json j;
    j["install"] = PlayEvents::InstallId();
    j["version"] = PlayEvents::GameVersion();
    return j;
}

// The values must come from Common: indexing a const json object by an absent key is undefined. An
// empty id means it could not be stored, and then nothing is kept.
bool Keep(const char* name, const nlohmann::ordered_json& values) {
    if (values["install"].get<std::string>().empty()) return false;
    return Outbox::AppendRecord(PlayEvents::kSource, name, nullptr, values);
}

}  // namespace

const char* AttemptOutcomeName(AttemptOutcome o) {
    switch (o) {
        case AttemptOutcome::Win: return "win";
        case AttemptOutcome::Pain: return "pain";
        case AttemptOutcome::Miss: return "miss";
    }
    return "miss";
}

bool PlayEvents::Available() { return CollectorSettings::Url().has_value(); }

bool PlayEvents::SharingOn() { return Prefs::GetInt(kSharePref, 1) != 0; }

void PlayEvents::SetSharing(bool on) { Prefs::SetInt(kSharePref, on ? 1 : 0); }

bool PlayEvents::Sharing() { return SharingOn() && Available(); }

std::string PlayEvents::InstallId() {
    std::string id = Prefs::GetString(kInstallIdPref);
    if (!id.empty()) return id;
    id = Outbox::NewId();
    // An id that was not stored is not handed out, or each call would yield a different one.
    return Prefs::SetString(kInstallIdPref, id) ? id : std::string();
}

const char* PlayEvents::GameVersion() { return PINSMITH_VERSION; }

bool PlayEvents::RaiseAttempt(const PlayAttempt& a) {
    WatchReset();
    // Set before the sharing test, so the end event has its stage even if sharing is turned on
    // later.
    S().stage = a.stage;
    if (!Sharing()) return false;
    nlohmann::ordered_json v = Common();
    v["stage"] = a.stage;
    v["outcome"] = AttemptOutcomeName(a.outcome);
    v["tap1_ms"] = Ms(a.tapMs[0]);
    v["tap2_ms"] = Ms(a.tapMs[1]);
    v["skipped"] = a.skipped;
    v["retry"] = a.retry;
    return Keep(kAttemptEvent, v);
}

void PlayEvents::NoteStage(int stage) {
    WatchReset();
    S().stage = stage;
}

bool PlayEvents::EndSession() {
    WatchReset();
    const int stage = S().stage;
    // Cleared before any early return, so a second call finds 0 and keeps nothing.
    S().stage = 0;
    if (stage <= 0 || !Sharing()) return false;
    nlohmann::ordered_json v = Common();
    v["stage"] = stage;
    return Keep(kSessionEndEvent, v);
}

}  // namespace ps
