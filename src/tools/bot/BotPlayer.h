// A player made of code for headless soak and kill runs: it watches the screen's state (the
// lines, the circle, the buttons) and answers with taps and clicks through the engine's input,
// with its choices drawn from its own generator seeded by --seed. It plays a number of
// stages, then checks that the stored progress matches what it won. As a human-like player it
// aims at the middle of each line's tap window and misses by its lag and a normal timing error,
// retries after a loss and gives up after a number of losses in a row.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "platform/Math.h"
#include "platform/Object.h"
#include "platform/Prefs.h"

namespace ps {

class AimConMgr;
class GameMgr;
class Transform;

/// How a human-like player taps and when it gives up.
struct HumanStyle {
    double lagMs = 0;     ///< every tap this much late (a phone's touch and display lag)
    double spreadMs = 0;  ///< standard deviation of the normal timing error around its aim
    int patience = 1;     ///< quits at this many losses in a row (a win starts the count again)
};

/// What one player did on one stage.
struct StageTally {
    int attempts = 0;
    int wins = 0;
    bool firstTryWin = false;  ///< its first attempt at the stage was a win
};

class BotPlayer {
public:
    /// A stage with no progress for this long (simulated seconds) fails the run.
    static constexpr double kStuckSeconds = 60.0;

    /// Plays `stages` attempts; as a human-like player (`human`) at most that many, fewer when
    /// it gives up first.
    BotPlayer(int stages, uint32_t seed, std::optional<HumanStyle> human = std::nullopt);

    /// Reads the stored progress the run starts from (the store must be open).
    void Start();
    /// Start, the first frame's input, then the bot looks and presses in each frame's input
    /// phase (what the game's run and the players' runs both use).
    void PlayInFrames();
    /// Chooses the coming frame's input.
    void BeforeFrame();
    /// Looks at the game after a frame.
    void AfterFrame();
    /// All stages played, or the run failed.
    bool Finished() const { return failed_ || played_ >= stages_ || quit_; }
    bool Failed() const { return failed_; }
    const std::string& Failure() const { return failure_; }

    /// Checks the stored progress and writes the summary line; the exit code (0 or 1).
    int Finish(double wallSeconds, long peakKiB);
    /// The end's check of the stored progress alone; false when the run failed.
    bool Verify();

    /// Per stage, what this player did (every run keeps it; a human-like run reports it).
    const std::map<int, StageTally>& Tally() const { return tally_; }
    /// The stage of the attempt after which a human-like player gave up; 0 while it plays on.
    int QuitAt() const { return quit_ ? quitStage_ : 0; }
    int LossesInRow() const { return lossesInRow_; }
    /// The stage of the last attempt played (0 before the first).
    int LastStage() const { return lastStage_; }

    int Played() const { return played_; }
    int Wins() const { return wins_; }
    int Pains() const { return pains_; }
    int Misses() const { return misses_; }

private:
    enum class Phase { WaitAim, StartLines, AimX, AimY, WaitResult, Result, Leaving };
    enum class Intent { Win, Pain, Miss };

    uint32_t Next();
    /// Uniform in [lo, hi].
    float Uniform(float lo, float hi);
    bool Chance(float p) { return Uniform(0.0f, 1.0f) < p; }

    bool Find();
    // The steps of AfterFrame, one per phase of a stage.
    void DecideSkip(const GameMgr& gm);
    void WaitForAim(const AimConMgr& aim, double now);
    void StartSweep(const AimConMgr& aim, const Transform& vLine, double now);
    void FollowLine(const AimConMgr& aim, const Transform& vLine, const Transform& hLine);
    // A human-like player's aim: when to tap the line that just started, then the tap.
    void PlanTap(AimConMgr& aim, int line);
    void FollowLineByTime(AimConMgr& aim);
    /// Standard normal, from the bot's generator.
    double Normal();
    void TakeResult(const GameMgr& gm, double now);
    void ChooseWayOn(const GameMgr& gm, double now);
    void Progress(const char* what);
    void Fail(const std::string& why);
    void TapAimArea();
    void ChooseGoal();
    /// True when the line at `now` (moving from `prev`) is as close to `goal` as it will get.
    static bool AtClosest(float prev, float now, float goal, float tolerance);
    bool CheckStored(const char* when, bool atEnd);
    static std::string Unreadable(const PrefsValues& got, int& maxStage, std::string& wins);
    const char* PhaseName() const;

    int stages_;
    uint32_t state_;
    Ref<GameMgr> gm_;
    Ref<AimConMgr> aim_;

    Phase phase_ = Phase::WaitAim;
    Intent intent_ = Intent::Win;
    Vec2 goal_{0.0f};
    float tolerance_ = 0.0f;
    float prevLine_ = 0.0f;
    double waitUntil_ = 0.0;     ///< simulated time before which the bot "thinks"
    double lastProgress_ = 0.0;
    bool skipDecided_ = false;
    bool pendingTap_ = false;
    bool pendingClickNext_ = false, pendingClickRetry_ = false, pendingClickSkip_ = false;
    int stageAtResult_ = 0;

    std::optional<HumanStyle> human_;
    double tapAt_ = 0;     ///< sweep seconds at which a human-like player means to tap
    double sweepRead_ = 0; ///< the sweep seconds a tap pressed now is read at
    int lossesInRow_ = 0;
    bool quit_ = false;
    int quitStage_ = 0;
    int lastStage_ = 0;
    std::map<int, StageTally> tally_;

    int played_ = 0, wins_ = 0, pains_ = 0, misses_ = 0;
    bool failed_ = false;
    std::string failure_;
    int expectMaxStage_ = 0;
    std::set<int> expectWon_;
};

}  // namespace ps
