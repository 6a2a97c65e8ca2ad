// The bot's human-like players (`--bot N --players P`): P players played one after another in
// one process, each a fresh game on a fresh store of its own (its own install id and progress),
// on the engine's simulated clock, so a thousand players take minutes rather than days. Each
// raises its play events through the outbox and sends them with the game's own sender when its
// session ends, as a player's game does when it quits. The run prints one line per player and,
// at the end, its own tally per stage, to be checked against the observed funnel.
#pragma once
#include <cstdint>
#include <map>
#include <string>

namespace ps {

struct CrowdOptions {
    int players = 1;
    int attempts = 1;      ///< most attempts of each player (--bot N)
    double lagMs = 0;      ///< every player's tap lag
    double spreadMs = 40;  ///< standard deviation of every player's timing error
    double patience = 5;   ///< mean losses in a row before a player gives up
    uint32_t seed = 0;
    std::string folder;    ///< the players' stores; empty: a temporary folder
};

/// All players' tally of one stage.
struct CrowdStage {
    int players = 0;       ///< players who attempted it
    int attempts = 0;
    int wins = 0;
    int firstTryWins = 0;  ///< players whose first attempt at it was a win
    int stopped = 0;       ///< players whose last attempt was at it
};

/// The losses in a row a player puts up with: geometric on 1, 2, ... with mean `mean` (the
/// chance of giving up after each further loss is 1 / mean), from a uniform `u` in (0, 1].
int PatienceFromUniform(double mean, double u);

/// Plays the crowd. 0 when every player played and every event reached the collector (or none
/// is configured), 1 when a player's run failed or events stayed undelivered (their store is
/// kept), 2 when the folder cannot be used.
int RunBotCrowd(const CrowdOptions& options);

}  // namespace ps
