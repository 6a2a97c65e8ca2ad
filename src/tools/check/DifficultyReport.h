// `pinsmith difficulty-report`: how long each tap of each stage has to land inside the target
// circle, measured on the play scene's own aim: its sweep times, its tweens, the marker's shrink
// to the stage's size and the target area's point test. A table on stdout and a chart as PNG.
#pragma once
#include <string>
#include <vector>

#include "aim/TapWindow.h"
#include "platform/Math.h"

namespace ps {

struct ObservedFunnel;

/// What the report found for one stage.
struct StageDifficulty {
    int stage = 0;
    std::string file;         ///< "Stage_00000001.json"
    bool parsed = false;
    std::string problem;      ///< why it was not measured
    std::string patient, spot;
    Vec2 target{0.0f};
    float sweepV = 0, sweepH = 0;  ///< seconds per leg of the vertical and the horizontal line
    float circleScale = 0;         ///< the marker's scale once shrunk
    float circleHalfWidth = 0;     ///< panel units from the target's centre to the circle's edge
    TapWindow v[2], h[2];          ///< first and second pass (out and back) of each line
    int tier = 0;                  ///< 1, 2, ...: a run of stages whose tuning follows one rule
    bool tooShort = false;         ///< the window is below kShortMs
    int easierThan = 0;            ///< the stage before it in the tier, when this one is much easier
    double easierRatio = 0;        ///< window / that stage's window

    /// Worst pass of each line (0 when a line never reaches).
    double VerticalMs() const;
    double HorizontalMs() const;
    /// The stage's window: the shorter of the two lines'. The horizontal tap is measured with
    /// the vertical one dead on the target's centre.
    double WindowMs() const;
    int played = 0;                ///< the game plays stages 1 to this (up to the first missing file)

    /// False for a file after the first missing number: the game never gets to it.
    bool Reachable() const { return stage >= 1 && stage <= played; }
    bool Flagged() const { return !parsed || !Reachable() || tooShort || easierThan > 0; }

    static constexpr double kShortMs = 80.0;        ///< below this most people cannot time a tap
    static constexpr double kMuchEasierRatio = 1.5; ///< this much longer than the stage before
};

/// First stage of each tier, in order.
struct TierBounds {
    std::vector<int> first;
    int last = 0;  ///< highest stage the tiers cover
};

/// Measures every stage file under <data>/Resources/StageFile. Resets the engine and loads the
/// play scene without running its stage flow; resets again when done.
std::vector<StageDifficulty> MeasureDifficulty(TierBounds* tiers = nullptr);

/// The CSV table, header line first.
std::string DifficultyCsv(const std::vector<StageDifficulty>& stages);

/// Draws the windows over the stage numbers and writes the chart to `path` as PNG; with
/// `observed`, the observed funnel's panel under it on the same stage axis.
bool DrawDifficultyChart(const std::vector<StageDifficulty>& stages, const TierBounds& tiers, const std::string& path,
                         const ObservedFunnel* observed = nullptr);

/// The command: `difficulty-report [--out FILE] [--observed SOURCE [--observed-csv FILE]]`
/// (default difficulty-report.png and difficulty-observed.csv). CSV on stdout, flagged stages
/// and the chart's path on stderr. 0 when written, 1 when nothing could be measured or written,
/// 2 for a bad argument or a SOURCE that cannot be read.
int RunDifficultyReport(const std::vector<std::string>& args);

/// Adds `pinsmith difficulty-report` to the program's commands (the game's registry calls it).
void RegisterDifficultyReportCommand();

}  // namespace ps
