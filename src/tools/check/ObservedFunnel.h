// What players did on each stage, read from the play events a collector kept: the observed
// funnel beside the difficulty report's predicted windows. The source is the collector's SQLite
// file, or the SQLite export it writes of either of its stores (`collector.py --export`).
#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ps {

struct StageDifficulty;
struct TierBounds;
class RasterImage;

/// One play_attempt as the funnel needs it.
struct ObservedAttempt {
    std::string install;
    std::string time;  ///< the event's UTC time, for the order of one install's attempts
    int stage = 0;
    bool win = false;
    std::optional<double> tapMs[2];
};

/// The funnel of one stage.
struct ObservedStage {
    int stage = 0;
    int players = 0;        ///< installs with an attempt at it
    int attempts = 0;
    int wins = 0;
    int firstTryWins = 0;   ///< players whose first attempt at it won
    int winners = 0;        ///< players who won it at some attempt
    double medianToFirstWin = 0;  ///< attempts up to and including the first win, over its winners
    int stopped = 0;        ///< players whose last attempt of all was at it
    int taps[2] = {0, 0};   ///< attempts with that line's offset
    double tapMean[2] = {0, 0}, tapSd[2] = {0, 0};  ///< ms; the spread is the sample standard deviation
    int tier = 0;
    double windowMs = 0;    ///< the predicted window (0 when the stage was not measured)
    std::string breaks;     ///< why its win rate breaks its tier's curve (empty: it does not)

    double WinRate() const { return attempts ? static_cast<double>(wins) / attempts : 0.0; }
    double FirstTryRate() const { return players ? static_cast<double>(firstTryWins) / players : 0.0; }
    double StoppedShare() const { return players ? static_cast<double>(stopped) / players : 0.0; }

    /// A stage is judged against the one before it only when both have this many attempts.
    static constexpr int kMinAttempts = 30;
    /// Within a tier the win rate should follow the predicted window: a stage whose win rate
    /// rises by more than this (0.10 = 10 points) over the stage before it while its window is
    /// no longer, or falls by more than this while its window is no shorter, breaks the curve.
    static constexpr double kAgainstLimit = 0.10;
};

struct ObservedFunnel {
    std::vector<ObservedStage> stages;  ///< by stage number, only stages with attempts
    int installs = 0;
    int attempts = 0;
    int skipped = 0;  ///< play_attempt events that are not as the game sends them
};

/// Reads the play_attempt events of a collector's SQLite file (or its export). False with
/// `error` set when the file is missing, unreadable or not a collector's.
bool ReadObservedAttempts(const std::string& source, std::vector<ObservedAttempt>& out, int& skipped,
                          std::string& error);

/// The funnel of these attempts, each install's in time order (ties: the order given), with
/// the predicted windows and tiers of `predicted` and the flags of the tier rule.
ObservedFunnel BuildFunnel(const std::vector<ObservedAttempt>& attempts, const std::vector<StageDifficulty>& predicted);

/// The funnel's CSV, header line first.
std::string FunnelCsv(const ObservedFunnel& funnel);

/// Draws the observed panel (win rates beside the predicted windows; tap offsets as bands)
/// into the bottom `height` pixels of `img`, over stages 1 to `lastStage` (or the last observed).
void DrawFunnelPanel(RasterImage& img, float height, const ObservedFunnel& funnel, const TierBounds& tiers,
                     int lastStage);

}  // namespace ps
