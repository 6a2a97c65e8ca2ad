/*
 * Turns the argument list into a Flags record, stopping at the first problem with one message in
 * `error`. The loop reads arguments from left to right and checks each number's form and range by
 * itself; rules about combinations wait until the loop is done, so the order of flags on the
 * command line does not matter to them. Fields are written as they are read: a repeated flag keeps
 * its last value, and after a failure the record is partly filled and should not be used.
 */
#include "app/Flags.h"

#include <cmath>
#include <cstdlib>

#include "flow/Data4StageFile.h"

namespace ps {
namespace {
// The whole text must be a number: "1.5s" fails because strtod stops at the "s". Empty text is
// refused first, since strtod would stop at its end at once and it would pass as 0. The finite
// check turns away "inf", "nan" and overflow such as "1e999". `v` is written even when the result
// is false.
bool ToDouble(const std::string& s, double& v) {
    if (s.empty()) return false;
    char* end = nullptr;
    v = std::strtod(s.c_str(), &end);
    return *end == '\0' && std::isfinite(v);
}
// Drops the fraction for messages: std::to_string on the double 1000 would print "1000.000000".
std::string Whole(double v) { return std::to_string(static_cast<long long>(v)); }

// Limits of the bot's human-like players.
constexpr long long kMostPlayers = 100000;
constexpr int kMostPlayerAttempts = 500;
constexpr double kMostLagMs = 1000, kMostSpreadMs = 1000, kMostPatience = 1000;

// A number too large for long long comes back clamped to the type's limit and still counts as
// parsed, so the caller's own range check has to refuse it: 99999999999999999999 becomes
// 9223372036854775807, which --seed rejects as above 4294967295.
bool ToLong(const std::string& s, long long& v) {
    if (s.empty()) return false;
    char* end = nullptr;
    v = std::strtoll(s.c_str(), &end, 10);
    return *end == '\0';
}
}  // namespace

std::string Usage() {
    return "usage: pinsmith [--headless] [--testers] [--editor] [--bench NAME] [--seed N] [--prefs PATH] [--assets DIR]\n"
           "                [--log FILE] [--seconds S] [--script FILE] [--record FILE]\n"
           "                [--screenshot FILE --at SECONDS] [--stage N]\n"
           "                [--bot N [--players P --lag MS --spread MS --patience L]] [--kill-after-write N]\n"
           "       pinsmith check-stages [--assets DIR]\n"
           "       pinsmith difficulty-report [--out FILE] [--observed SOURCE [--observed-csv FILE]] [--assets DIR]\n";
}

bool ParseFlags(const std::vector<std::string>& args, Flags& f, std::string& error) {
    // The defaults of these three are valid values themselves, so the fields cannot tell whether
    // the flag was given; the check at the end needs to know.
    bool lagGiven = false, spreadGiven = false, patienceGiven = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument as the value and moves `i` past it, so the loop does not read it
        // as a flag. A leading dash is no obstacle, which lets "--lag -50" through.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = "flag " + a + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string v;
        if (a == "--headless") f.headless = true;
        else if (a == "--editor") f.editor = true;
        else if (a == "--testers") f.testers = true;
        else if (a == "--help" || a == "-h") f.help = true;
        else if (a == "--bench") { if (!value(f.bench)) return false; }
        else if (a == "--prefs") { if (!value(f.prefs)) return false; }
        else if (a == "--assets") { if (!value(f.assets)) return false; }
        else if (a == "--log") { if (!value(f.log)) return false; }
        else if (a == "--script") { if (!value(f.script)) return false; }
        else if (a == "--record") { if (!value(f.record)) return false; }
        else if (a == "--screenshot") { if (!value(f.screenshot)) return false; }
        else if (a == "--seed") {
            long long n;
            if (!value(v)) return false;
            // The upper bound is the largest 32-bit unsigned value, so the cast below keeps the
            // number unchanged.
            if (!ToLong(v, n) || n < 0 || n > 0xFFFFFFFFLL) { error = "--seed takes a whole number from 0 to 4294967295, not '" + v + "'"; return false; }
            f.seed = static_cast<unsigned>(n);
        } else if (a == "--seconds") {
            if (!value(v)) return false;
            if (!ToDouble(v, f.seconds) || f.seconds < 0) { error = "--seconds takes a number of seconds, not '" + v + "'"; return false; }
            f.secondsGiven = true;
        } else if (a == "--at") {
            if (!value(v)) return false;
            if (!ToDouble(v, f.at) || f.at < 0) { error = "--at takes a number of seconds, not '" + v + "'"; return false; }
            f.atGiven = true;
        } else if (a == "--stage") {
            long long n;
            if (!value(v)) return false;
            if (!ToLong(v, n) || n < 1 || n > SwDataFormat::kMaxStageNumber) {
                error = "--stage takes a stage number from 1 to " + std::to_string(SwDataFormat::kMaxStageNumber) + ", not '" + v + "'";
                return false;
            }
            f.stage = static_cast<int>(n);
        } else if (a == "--bot") {
            long long n;
            if (!value(v)) return false;
            if (!ToLong(v, n) || n < 1 || n > SwDataFormat::kMaxStageNumber) {
                error = "--bot takes a number of stages from 1 to " + std::to_string(SwDataFormat::kMaxStageNumber) + ", not '" + v + "'";
                return false;
            }
            // The range starts at 1, which leaves 0 to mean that no bot was asked for; `players`
            // and `stage` work the same way.
            f.bot = static_cast<int>(n);
        } else if (a == "--players") {
            long long n;
            if (!value(v)) return false;
            if (!ToLong(v, n) || n < 1 || n > kMostPlayers) {
                error = "--players takes a number of players from 1 to " + std::to_string(kMostPlayers) + ", not '" + v + "'";
                return false;
            }
            f.players = static_cast<int>(n);
        } else if (a == "--lag" || a == "--spread") {
            double ms;
            if (!value(v)) return false;
            const bool lag = a == "--lag";
            // A lag may be negative, for taps that come early, but a spread is a standard
            // deviation and starts at 0: -50 is accepted for --lag and refused for --spread.
            const double lo = lag ? -kMostLagMs : 0.0, hi = lag ? kMostLagMs : kMostSpreadMs;
            if (!ToDouble(v, ms) || ms < lo || ms > hi) {
                error = a + " takes milliseconds from " + Whole(lo) + " to " + Whole(hi) + ", not '" + v + "'";
                return false;
            }
            (lag ? f.lagMs : f.spreadMs) = ms;
            (lag ? lagGiven : spreadGiven) = true;
        } else if (a == "--patience") {
            if (!value(v)) return false;
            if (!ToDouble(v, f.patience) || f.patience < 1 || f.patience > kMostPatience) {
                error = "--patience takes a mean number of losses from 1 to " + Whole(kMostPatience) + ", not '" + v + "'";
                return false;
            }
            patienceGiven = true;
        } else if (a == "--kill-after-write") {
            long long n;
            if (!value(v)) return false;
            if (!ToLong(v, n) || n < 1) { error = "--kill-after-write takes a number of writes of 1 or more, not '" + v + "'"; return false; }
            f.killAfterWrite = n;
        } else if (!a.empty() && a[0] != '-' && f.command.empty() && i == 0) {
            // Only the very first argument can name a command; a bare word later on, with no
            // command before it, is reported as an unknown flag.
            f.command = a;
        } else if (!f.command.empty()) {
            // Game flags are matched before this branch, so they work after a command too:
            // "difficulty-report --out r.txt --assets d" sets `assets` to "d" and passes on
            // "--out" and "r.txt".
            f.commandArgs.push_back(a);  // the command checks its own
        } else {
            error = "unknown flag '" + a + "'";
            return false;
        }
    }
    if (!f.screenshot.empty() && !f.atGiven) { error = "--screenshot needs --at SECONDS"; return false; }
    if (f.atGiven && f.screenshot.empty()) { error = "--at goes with --screenshot FILE"; return false; }
    if (f.bot > 0 && !f.headless) { error = "--bot needs --headless"; return false; }
    if (f.bot > 0 && !f.script.empty()) { error = "--bot plays by itself; it does not take --script"; return false; }
    // With players, the number given to --bot changes meaning from stages to play to attempts per
    // player, so --players cannot stand without it.
    if (f.players > 0 && f.bot == 0) { error = "--players goes with --bot N (the most attempts of each player)"; return false; }
    if (f.players > 0 && f.bot > kMostPlayerAttempts) {
        error = "with --players, --bot takes at most " + std::to_string(kMostPlayerAttempts) +
                " attempts a player (a player's events must fit its outbox), not " + std::to_string(f.bot);
        return false;
    }
    if (f.players > 0 && (!f.record.empty() || f.killAfterWrite > 0)) {
        // When both flags were given, the message names --record.
        error = std::string(f.record.empty() ? "--kill-after-write" : "--record") +
                " does not go with --players (each player is a game of its own)";
        return false;
    }
    // Lag, spread and patience are used by the human-like players alone, so giving one without
    // --players is an error rather than silently without effect. The message names the first one
    // given, in the order lag, spread, patience.
    if (f.players == 0 && (lagGiven || spreadGiven || patienceGiven)) {
        error = std::string(lagGiven ? "--lag" : spreadGiven ? "--spread" : "--patience") + " goes with --players P";
        return false;
    }
    return true;
}

}  // namespace ps
