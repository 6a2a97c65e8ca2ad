/*
 * Plays simulated players in sequence and adds up what they did. RunBotCrowd derives each player's
 * seed and patience, PlayOne plays the session on a store file of its own and has Deliver send the
 * queued events, and the result is folded into totals per stage that are printed at the end. The
 * engine, preferences, random source and outbox are shared by the whole process, so PlayOne sets
 * them up before it loads the scene and resets or closes them afterwards. The simulated length of
 * one session decides where the next one's time stamps begin.
 */
#include "tools/bot/BotCrowd.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

#include "flow/PlayEvents.h"
#include "platform/Engine.h"
#include "platform/LaunchOptions.h"
#include "platform/Log.h"
#include "platform/Outbox.h"
#include "platform/Prefs.h"
#include "platform/Random.h"
#include "platform/SceneManager.h"
#include "platform/Time.h"
#include "platform/services/OutboxSender.h"
#include "tools/bot/BotPlayer.h"

namespace ps {
namespace {

// The players' events are stamped from 2026-01-01T00:00:00Z on, one session after another, a
// minute apart: a run's events are the same on every machine and every day.
constexpr double kEpochSeconds = 1767225600.0;
constexpr double kGapSeconds = 60.0;
// Delivering a player's events: a few tries, a moment apart, before the player's store is kept
// for a later look and the run fails.
constexpr int kDeliverTries = 10;
constexpr double kDeliverSeconds = 10.0;
constexpr auto kDeliverPause = std::chrono::milliseconds(500);
// A patience beyond this is as good as endless for a run of at most 500 attempts.
constexpr int kMostPatience = 100000;

// splitmix64: one player's seed from the run's seed and its number, so a player plays the same
// whatever the number of players after it.
uint64_t Mix(uint64_t x) {
    // The arithmetic is unsigned and wraps modulo 2^64, which the mixing relies on.
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// One line on stdout and in the log file.
void Say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    // The line is already on stdout, so the log's console echo is off while it is written and then
    // goes back to its earlier state. Otherwise the line could appear twice.
    const bool console = Log::ConsoleEnabled();
    Log::EnableConsole(false);
    Log::Write(line);
    Log::EnableConsole(console);
}

// The %g format drops trailing zeros: 40.0 prints as "40" and 2.5 as "2.5". The patience is
// printed with it too.
std::string Ms(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

std::string TempFolder() {
    const char* t = std::getenv("TMPDIR");
    // Every write of a store is synced: a folder in memory keeps a long run fast.
    std::string base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : t && *t ? t : "/tmp";
    std::string pattern = base + "/pinsmith-players-XXXXXX";
    // mkdtemp creates the folder and replaces the X's inside `pattern` itself, so the string then
    // holds the real path. An empty result makes RunBotCrowd return 2.
    if (!::mkdtemp(pattern.data())) return "";
    return pattern;
}

void RemoveStore(const std::filesystem::path& p) {
    std::error_code ec;
    // Takes the store's side files along with it, so that a new store under the same name does not
    // meet old ones. Files that do not exist are no error, as `ec` is ignored.
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) std::filesystem::remove(p.string() + suffix, ec);
}

struct PlayerResult {
    bool ok = true;
    int attempts = 0, wins = 0, left = 0;  ///< left: events still queued after the tries
    std::map<int, StageTally> tally;
    int quitAt = 0, lastStage = 0, patience = 0;
    long long frames = 0;
    double seconds = 0;  ///< simulated
};

// Sends what the player's outbox holds, as quitting does, trying again a few times.
int Deliver(OutboxSender& sender) {
    // An empty outbox returns 0 at once. The first try has no pause before it, so ten tries wait
    // at most nine times, 4.5 s in all, besides the time spent in Flush.
    for (int i = 0; i < kDeliverTries && Outbox::Count() > 0; ++i) {
        if (i > 0) std::this_thread::sleep_for(kDeliverPause);
        sender.Flush(kDeliverSeconds);
    }
    return Outbox::Count();
}

PlayerResult PlayOne(const CrowdOptions& o, int index, uint64_t seed, int patience, double startsAt,
                     const std::filesystem::path& store) {
    PlayerResult r;
    r.patience = patience;
    Engine::Reset();
    // A folder given by the caller may still hold this player's store from an earlier run, and
    // each player must start without progress.
    RemoveStore(store);
    if (!Prefs::Open(store.string())) {
        r.ok = false;
        return r;
    }
    // The seed is split: its low 32 bits feed the game's random source and its high 32 bits the
    // bot, so the two do not share a sequence.
    Random::Seed(static_cast<unsigned>(seed));
    // The constant gives the event ids a seed of their own, apart from the two halves used for
    // play.
    Outbox::UseSeededIds(Mix(seed ^ 0x6576656E7473ull));
    // The start time is captured by value because the outbox holds this clock beyond the
    // statement; it is taken away again before PlayOne returns.
    Outbox::UseClock([startsAt] { return startsAt + Time::realtimeSinceStartup; });
    LaunchOptions::headless = true;
    Log::Write("Seed " + std::to_string(static_cast<unsigned>(seed)) + ", player " + std::to_string(index));

    HumanStyle style;
    style.lagMs = o.lagMs;
    style.spreadMs = o.spreadMs;
    style.patience = patience;
    BotPlayer bot(o.attempts, static_cast<uint32_t>(seed >> 32), style);
    // The pointer is empty when there is no sender to be had; delivery is then skipped and `left`
    // stays 0.
    std::unique_ptr<OutboxSender> sender = OutboxSender::FromSettings();
    if (SceneManager::LoadScene("Boot")) {
        bot.PlayInFrames();
        while (!bot.Finished()) Engine::Step(Engine::kFixedStep);
    } else {
        Log::Write("bot: no scene named 'Boot'");
        r.ok = false;
    }
    Prefs::FlushPending();
    // Verify stands first so that it runs even when the scene did not load; with the operands
    // swapped, && would skip it.
    r.ok = bot.Verify() && r.ok;
    // The session ends before delivery, so that whatever this queues is sent with the rest.
    PlayEvents::EndSession();
    if (sender) r.left = Deliver(*sender);
    sender.reset();
    r.attempts = bot.Played();
    r.wins = bot.Wins();
    r.tally = bot.Tally();
    r.quitAt = bot.QuitAt();
    r.lastStage = bot.LastStage();
    // Frames and seconds are read before Engine::Reset, while they still belong to this player's
    // run.
    r.frames = Time::frameCount;
    r.seconds = Time::realtimeSinceStartup;
    Engine::Reset();
    Prefs::Close();
    Outbox::UseClock(nullptr);
    Outbox::UseSeededIds(std::nullopt);
    // A store is deleted only when the bot did not fail and no event is left in it; otherwise it
    // stays for inspection.
    if (!bot.Failed() && r.left == 0) RemoveStore(store);
    if (bot.Failed()) Say("bot: player " + std::to_string(index) + " FAILED: " + bot.Failure());
    return r;
}

}  // namespace

int PatienceFromUniform(double mean, double u) {
    // Written as a negation so that a mean that is not a number also gives 1. It also keeps 1 - 1
    // / mean above 0 for the logarithm below.
    if (!(mean > 1.0)) return 1;
    if (!(u > 0.0)) u = 1e-300;
    if (u > 1.0) u = 1.0;
    // Inverts the geometric distribution. With mean 5 each loss is survived with chance 0.8: u =
    // 0.5 gives log 0.5 / log 0.8 = 3.1, floored to 3, so patience 4, while u = 1 gives the
    // smallest value, 1.
    const double k = 1.0 + std::floor(std::log(u) / std::log(1.0 - 1.0 / mean));
    // The cap is applied while the value is still a double, so a huge one never reaches the cast
    // to int.
    return k >= kMostPatience ? kMostPatience : static_cast<int>(k);
}

int RunBotCrowd(const CrowdOptions& o) {
    namespace fs = std::filesystem;
    const bool ownFolder = o.folder.empty();
    const fs::path folder = ownFolder ? fs::path(TempFolder()) : fs::path(o.folder);
    std::error_code ec;
    // An existing folder is tested for first, because create_directories returns false when it had
    // nothing to create.
    if (folder.empty() || (!fs::is_directory(folder, ec) && !fs::create_directories(folder, ec))) {
        std::fprintf(stderr, "pinsmith: the players' stores need a folder; cannot use '%s'\n", o.folder.c_str());
        return 2;
    }
    Say("bot: " + std::to_string(o.players) + " human-like players, at most " + std::to_string(o.attempts) +
        " attempts each, lag " + Ms(o.lagMs) + " ms, spread " + Ms(o.spreadMs) + " ms, patience " + Ms(o.patience) +
        " losses in a row on average; seed " + std::to_string(o.seed));
    std::string why;
    if (const std::optional<std::string> url = CollectorSettings::Url(&why))
        Say("bot: the players' events go to " + CollectorSettings::ForLog(*url));
    else
        Say("bot: no collector is configured" + (why.empty() ? std::string() : " (" + why + ")") +
            "; the players raise no play events");

    const auto wallStart = std::chrono::steady_clock::now();
    std::map<int, CrowdStage> stages;
    int failed = 0, undelivered = 0;
    long long attempts = 0, wins = 0, frames = 0;
    double clock = kEpochSeconds;
    for (int i = 1; i <= o.players; ++i) {
        // The shift binds before the xor: run seed 3 and player 5 give 3145728 ^ 5 = 3145733.
        // Player numbers below 2^20 stay clear of the seed's bits, so no two pairs share an input.
        const uint64_t seed = Mix(static_cast<uint64_t>(o.seed) << 20 ^ static_cast<uint64_t>(i));
        // The top 53 bits plus one, divided by 2^53, give a uniform value in (0, 1] that a double
        // holds exactly; 0 is left out because its logarithm is taken.
        const double u = (static_cast<double>(Mix(seed ^ 0x70617469656E6365ull) >> 11) + 1.0) / 9007199254740992.0;
        const int patience = PatienceFromUniform(o.patience, u);
        char name[32];
        std::snprintf(name, sizeof name, "player-%05d.db", i);
        const PlayerResult r = PlayOne(o, i, seed, patience, clock, folder / name);
        // The next session starts on a whole second after this one: 95.3 s of play moves the clock
        // by 96 + 60 = 156 s. A player whose store did not open still moves it by 60 s.
        clock += std::ceil(r.seconds) + kGapSeconds;
        failed += !r.ok;
        undelivered += r.left;
        attempts += r.attempts;
        wins += r.wins;
        frames += r.frames;
        for (const auto& [stage, t] : r.tally) {
            CrowdStage& c = stages[stage];
            ++c.players;
            c.attempts += t.attempts;
            c.wins += t.wins;
            c.firstTryWins += t.firstTryWin;
        }
        const int last = r.lastStage;
        // A last stage of 0 means that none was recorded, so such a player counts as stopped
        // nowhere.
        if (last > 0) ++stages[last].stopped;
        std::string line = "bot: player " + std::to_string(i) + " of " + std::to_string(o.players) + ": " +
                           std::to_string(r.attempts) + " attempts, " + std::to_string(r.wins) + " wins, ";
        line += r.quitAt > 0 ? "gave up at stage " + std::to_string(r.quitAt) + " after " + std::to_string(patience) +
                                   (patience == 1 ? " loss" : " losses in a row")
                             : "stopped at stage " + std::to_string(last) + " after its " + std::to_string(o.attempts) +
                                   " attempts (patience " + std::to_string(patience) + ")";
        if (r.left > 0) line += "; " + std::to_string(r.left) + " events not delivered, kept in " + (folder / name).string();
        Say(line);
    }

    for (const auto& [stage, c] : stages)
        Say("bot: stage " + std::to_string(stage) + ": " + std::to_string(c.players) + " players, " +
            std::to_string(c.attempts) + " attempts, " + std::to_string(c.wins) + " wins, " +
            std::to_string(c.firstTryWins) + " first-try wins, " + std::to_string(c.stopped) + " stopped");
    Say("bot: " + std::to_string(o.players) + " players, " + std::to_string(attempts) + " attempts, " +
        std::to_string(wins) + " wins, " + std::to_string(frames) + " frames; " +
        (failed || undelivered ? std::to_string(failed) + " players failed, " + std::to_string(undelivered) +
                                     " events not delivered"
                               : std::string("every player's run agrees with its store")));
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    std::fprintf(stderr, "bot: %.1f s wall for %d players\n", wall, o.players);
    // Stores kept for a failed player or unsent events leave the folder non-empty, and it then
    // stays. A folder named by the caller is not removed even when empty.
    if (ownFolder && fs::is_empty(folder, ec)) fs::remove(folder, ec);
    return failed || undelivered ? 1 : 0;
}

}  // namespace ps
