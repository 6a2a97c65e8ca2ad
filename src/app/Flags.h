// Command-line flags of the game.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace ps {

struct Flags {
    bool headless = false;
    bool editor = false;
    bool testers = false;  ///< --testers: the testers' aids are on
    std::string bench;
    std::optional<unsigned> seed;
    std::string prefs;
    std::string assets;
    std::string log;
    double seconds = 10.0;
    bool secondsGiven = false;
    std::string script;
    std::string record;  ///< write the session's input here as an input script
    std::string screenshot;
    double at = 0.0;
    bool atGiven = false;
    int stage = 0;
    int bot = 0;                ///< --bot N: a headless bot plays N stages
    int players = 0;            ///< --players P: the bot plays as P human-like players, one after another
    double lagMs = 0;           ///< --lag MS: each player's taps come this much late
    double spreadMs = 40;       ///< --spread MS: standard deviation of a player's timing error
    double patience = 5;        ///< --patience L: mean losses in a row before a player quits
    long long killAfterWrite = 0;  ///< testing aid: SIGKILL right after the Nth durable store write
    std::string command;  ///< a sub-command such as "check-stages"
    std::vector<std::string> commandArgs;  ///< what follows the command that is not a game flag
    bool help = false;
};

/// Parses argv. False with `error` set on an unknown or malformed flag.
bool ParseFlags(const std::vector<std::string>& args, Flags& out, std::string& error);
/// The usage text.
std::string Usage();

}  // namespace ps
