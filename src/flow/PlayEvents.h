// Play statistics for the collector: one event per finished attempt and one when a session
// ends, kept in the outbox like every app event. Raised only when a collector is configured
// and the player leaves "Share play statistics" on; nothing in them names the player or the
// device: a random install id, the game's version and what happened in play.
#pragma once
#include <optional>
#include <string>

namespace ps {

enum class AttemptOutcome { Win, Pain, Miss };

/// "win", "pain" (on the body, off the target), "miss" (off the body).
const char* AttemptOutcomeName(AttemptOutcome o);

/// One finished attempt at a stage.
struct PlayAttempt {
    int stage = 0;
    AttemptOutcome outcome = AttemptOutcome::Miss;
    std::optional<double> tapMs[2];  ///< vertical, horizontal line: ms from the window's middle
    bool skipped = false;            ///< Skip was pressed during the attempt
    bool retry = false;              ///< the attempt followed Retry
};

class PlayEvents {
public:
    static constexpr const char* kSource = "play";
    static constexpr const char* kAttemptEvent = "play_attempt";
    static constexpr const char* kSessionEndEvent = "play_session_end";
    static constexpr const char* kSharePref = "share_play_stats";  ///< 1 (default) or 0
    static constexpr const char* kInstallIdPref = "install_id";

    /// True when a collector address is configured: only then do the events and their
    /// settings row exist.
    static bool Available();
    /// The player's choice, on unless turned off.
    static bool SharingOn();
    static void SetSharing(bool on);
    /// Available and on: an event raised now is kept.
    static bool Sharing();

    /// The install's random id, made and stored on first use; empty when it cannot be stored.
    static std::string InstallId();
    static const char* GameVersion();

    /// Keeps the attempt's event when sharing; false when it was not kept (off, or the store
    /// refused it).
    static bool RaiseAttempt(const PlayAttempt& a);
    /// The stage the session is on, for its end event.
    static void NoteStage(int stage);
    /// Keeps the session's end event once, with the stage last noted (nothing when none was).
    static bool EndSession();
};

}  // namespace ps
