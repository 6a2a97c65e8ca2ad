/*
 * Turns the play events kept in a collector's SQLite file into per-stage statistics, then writes
 * them as CSV or draws them as a chart panel. ReadObservedAttempts filters the rows into attempts,
 * and BuildFunnel groups those by install and then by stage, joining in the predicted windows and
 * tiers. FunnelCsv and DrawFunnelPanel only read the finished funnel, so the rates, spreads and
 * flags they show come from one computation. Stages are kept in ascending order, which the
 * comparison of neighbours and the drawing both rely on.
 */
#include "tools/check/ObservedFunnel.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "flow/Data4StageFile.h"
#include "platform/RasterImage.h"
#include "tools/check/ChartStyle.h"
#include "tools/check/ReportText.h"
#include "tools/check/DifficultyReport.h"

namespace ps {
namespace {

// A collector still writing holds its file for a moment at a time.
constexpr int kBusyMs = 3000;

// Owns the connection. SQLite can hand back a handle even when opening fails, so the destructor
// closes it on the error paths too; closing null does nothing. Never copy one, or the same handle
// is closed twice.
struct Db {
    sqlite3* db = nullptr;
    ~Db() { sqlite3_close(db); }
};
// Owns a prepared statement. It has to be declared after its Db: locals are destroyed in reverse
// order, and sqlite3_close refuses to close a connection that still has an unfinalized statement.
struct Stmt {
    sqlite3_stmt* st = nullptr;
    ~Stmt() { sqlite3_finalize(st); }
};

// Copies the column at once, because SQLite's pointer is valid only until the next step or
// finalize. SQL NULL becomes an empty string, which then fails to parse as JSON and is counted as
// skipped.
std::string Text(sqlite3_stmt* st, int col) {
    const unsigned char* t = sqlite3_column_text(st, col);
    return t ? reinterpret_cast<const char*>(t) : "";
}

// A tap's offset: a finite number, or nothing (null: that pass never crossed the circle).
bool TapOf(const nlohmann::json& v, const char* key, std::optional<double>& out) {
    // A missing key and an explicit null both count as a valid record without that offset, so
    // `out` stays empty and the function still returns true. False is kept for a value of the
    // wrong kind, which rejects the whole attempt.
    if (!v.contains(key) || v[key].is_null()) return true;
    if (!v[key].is_number()) return false;
    const double ms = v[key].get<double>();
    if (!std::isfinite(ms)) return false;
    out = ms;
    return true;
}

// One play_attempt record as the game writes it, or false.
bool AttemptOf(const std::string& json, ObservedAttempt& a) {
    // With exceptions turned off, malformed text gives a discarded value that is not an object, so
    // the next check rejects it. Each key is tested with contains before it is indexed, because
    // operator[] on a const json must not be given a missing key.
    const nlohmann::json j = nlohmann::json::parse(json, nullptr, false);
    if (!j.is_object() || !j.contains("values") || !j["values"].is_object()) return false;
    const nlohmann::json& v = j["values"];
    if (!v.contains("install") || !v["install"].is_string() || v["install"].get<std::string>().empty()) return false;
    if (!v.contains("stage") || !v["stage"].is_number_integer()) return false;
    // Read as 64 bits and range-checked before the narrowing to int below, so a huge number cannot
    // wrap round to a valid stage. A number written as 3.0 is already refused, since JSON floats
    // are not integers here.
    const long long stage = v["stage"].get<long long>();
    if (stage < 1 || stage > SwDataFormat::kMaxStageNumber) return false;
    if (!v.contains("outcome") || !v["outcome"].is_string()) return false;
    const std::string outcome = v["outcome"];
    if (outcome != "win" && outcome != "pain" && outcome != "miss") return false;
    if (!TapOf(v, "tap1_ms", a.tapMs[0]) || !TapOf(v, "tap2_ms", a.tapMs[1])) return false;
    a.install = v["install"];
    // The time is optional: without one the attempt is kept with an empty string, which sorts
    // before any other time of the same install.
    a.time = j.contains("time") && j["time"].is_string() ? j["time"].get<std::string>() : "";
    a.stage = static_cast<int>(stage);
    a.win = outcome == "win";
    return true;
}

using report::Field;
using report::Fixed;

// Takes its own copy because it sorts. An even count averages the middle two: {10, 1, 3, 2} sorts
// to 1, 2, 3, 10 and gives 2.5. Dividing by 2.0 keeps the half.
double Median(std::vector<int> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

// Whether a stage's win rate breaks the curve of its tier, judged against the stage before it.
std::string Breaks(const ObservedStage& d, const ObservedStage* before) {
    // Only directly consecutive stages of the same known tier are compared. A gap in the observed
    // stages, or tier 0 (no tier known), gives no verdict, and neither does a missing window or
    // too few attempts on either side.
    if (!before || before->stage != d.stage - 1 || before->tier != d.tier || d.tier == 0) return "";
    if (d.windowMs <= 0 || before->windowMs <= 0) return "";
    if (d.attempts < ObservedStage::kMinAttempts || before->attempts < ObservedStage::kMinAttempts) return "";
    // The change is a fraction, not a percentage. Going from 40 % at 120 ms to 55 % at 110 ms
    // gives 0.15, above the 0.10 limit with a window that is no longer, so it is flagged. With
    // equal windows a large change in either direction is flagged.
    const double change = d.WinRate() - before->WinRate();
    const std::string rate = "win rate " + Fixed(100 * d.WinRate(), 1) + " % is ";
    const std::string window = " while its window (" + Fixed(d.windowMs, 1) + " ms) is no ";
    const std::string other = " than stage " + std::to_string(before->stage) + "'s (" + Fixed(before->windowMs, 1) + " ms)";
    if (change > ObservedStage::kAgainstLimit && d.windowMs <= before->windowMs)
        return rate + Fixed(100 * change, 1) + " points above stage " + std::to_string(before->stage) + "'s" + window +
               "longer" + other;
    if (change < -ObservedStage::kAgainstLimit && d.windowMs >= before->windowMs)
        return rate + Fixed(-100 * change, 1) + " points below stage " + std::to_string(before->stage) + "'s" + window +
               "shorter" + other;
    return "";
}

}  // namespace

// Clears both outputs first, then reports failure through `error`. When stepping fails midway,
// `out` and `skipped` keep what was read up to then, so they are only meaningful after a true
// return.
bool ReadObservedAttempts(const std::string& source, std::vector<ObservedAttempt>& out, int& skipped,
                          std::string& error) {
    out.clear();
    skipped = 0;
    // Tested before the file check, so that a database address gets advice on exporting instead of
    // a message about a missing file.
    if (source.rfind("postgresql://", 0) == 0 || source.rfind("postgres://", 0) == 0) {
        error = "a PostgreSQL collector is read through its export: scripts/collector.py --db ADDRESS --export FILE.db, "
                "then --observed FILE.db";
        return false;
    }
    struct stat st {};
    if (source.empty() || ::stat(source.c_str(), &st) != 0) {
        error = "no file '" + source + "'";
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = "'" + source + "' is not a file";
        return false;
    }
    Db db;
    // Read-only mode also means SQLite will not create a file. Opening does not yet prove the
    // content is a database: SQLite reads the file lazily, so a wrong file usually shows up at the
    // prepare below.
    if (sqlite3_open_v2(source.c_str(), &db.db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        error = "cannot open '" + source + "': " + (db.db ? sqlite3_errmsg(db.db) : "out of memory");
        return false;
    }
    // Set before the prepare, which already has to read the schema and can meet a writer's lock.
    sqlite3_busy_timeout(db.db, kBusyMs);
    // The collector's events table, by its columns: anything else is not a collector's file.
    Stmt q;
    // Rowid order makes the result repeatable: attempts of one install with equal times keep this
    // order through the stable sort in BuildFunnel.
    if (sqlite3_prepare_v2(db.db, "SELECT event FROM events WHERE source = ? AND name = ? ORDER BY rowid", -1, &q.st,
                           nullptr) != SQLITE_OK) {
        const int code = sqlite3_errcode(db.db);
        error = "'" + source + "' is not a collector's database (" +
                (code == SQLITE_NOTADB ? std::string("not an SQLite file") : std::string(sqlite3_errmsg(db.db))) + ")";
        return false;
    }
    // SQLITE_STATIC tells SQLite not to copy the text, which is right for literals because they
    // outlive the statement.
    sqlite3_bind_text(q.st, 1, "play", -1, SQLITE_STATIC);
    sqlite3_bind_text(q.st, 2, "play_attempt", -1, SQLITE_STATIC);
    int rc;
    while ((rc = sqlite3_step(q.st)) == SQLITE_ROW) {
        ObservedAttempt a;
        // A malformed event is counted, not treated as an error, so one bad record does not stop
        // the read. The attempt is fresh for each row, so fields half filled by a rejected record
        // are dropped with it.
        if (AttemptOf(Text(q.st, 0), a)) out.push_back(std::move(a));
        else ++skipped;
    }
    // The loop ends on any result other than a row; only SQLITE_DONE means that all events were
    // seen.
    if (rc != SQLITE_DONE) {
        error = "cannot read the events of '" + source + "': " + sqlite3_errmsg(db.db);
        return false;
    }
    return true;
}

// Works in two passes: per install to collect counts and sums, then per stage to derive means,
// spreads and the prediction. An install that loses stage 1 twice, wins it, then loses stage 2
// adds 3 attempts, 1 win and a first win at 3 to stage 1, and a stop to stage 2. `skipped` is left
// at 0, since the attempts given here do not carry it.
ObservedFunnel BuildFunnel(const std::vector<ObservedAttempt>& attempts, const std::vector<StageDifficulty>& predicted) {
    ObservedFunnel f;
    f.attempts = static_cast<int>(attempts.size());
    // Each install's attempts, in time order.
    std::map<std::string, std::vector<const ObservedAttempt*>> byInstall;
    // The lists point into `attempts`, which must stay unchanged while they are in use.
    for (const ObservedAttempt& a : attempts) byInstall[a.install].push_back(&a);
    f.installs = static_cast<int>(byInstall.size());

    // Running totals for a stage. `s` holds the counts that go straight to the result; the rest is
    // reduced to a median, mean and deviation once all installs are in.
    struct Sums {
        ObservedStage s;
        std::vector<int> toFirstWin;
        double sum[2] = {0, 0}, squares[2] = {0, 0};
    };
    std::map<int, Sums> stages;
    for (auto& [install, list] : byInstall) {
        // Times are compared as text, which matches time order only while they share one
        // fixed-width format with the largest unit first.
        std::stable_sort(list.begin(), list.end(),
                         [](const ObservedAttempt* a, const ObservedAttempt* b) { return a->time < b->time; });
        struct Mine {
            int attempts = 0;
            int firstWinAt = 0;  // 1-based attempt of the first win; 0: not won
            bool firstWon = false;
        };
        // One install's own progress per stage, needed because first tries and first wins are
        // counted per player while attempts and wins are counted per play.
        std::map<int, Mine> mine;
        for (const ObservedAttempt* a : list) {
            Mine& m = mine[a->stage];
            ++m.attempts;
            if (m.attempts == 1) m.firstWon = a->win;
            if (a->win && m.firstWinAt == 0) m.firstWinAt = m.attempts;
            Sums& s = stages[a->stage];
            ++s.s.attempts;
            // Repeat wins count too, so `wins` can exceed `winners`, which takes each install
            // once.
            s.s.wins += a->win;
            // Whole milliseconds: sums of them are exact, so the result does not depend on
            // the order the events were stored in.
            for (int k = 0; k < 2; ++k)
                if (a->tapMs[k]) {
                    ++s.s.taps[k];
                    s.sum[k] += *a->tapMs[k];
                    s.squares[k] += *a->tapMs[k] * *a->tapMs[k];
                }
        }
        for (const auto& [stage, m] : mine) {
            Sums& s = stages[stage];
            ++s.s.players;
            s.s.firstTryWins += m.firstWon;
            if (m.firstWinAt > 0) s.toFirstWin.push_back(m.firstWinAt);
        }
        // The sorted list's last entry is the install's final attempt, whether won or lost. Each
        // install therefore adds exactly one stop, and the stops of all stages sum to `installs`.
        if (!list.empty()) ++stages[list.back()->stage].s.stopped;
    }

    std::map<int, const StageDifficulty*> windows;
    for (const StageDifficulty& d : predicted) windows[d.stage] = &d;
    for (auto& [stage, s] : stages) {
        ObservedStage o = s.s;
        o.stage = stage;
        o.winners = static_cast<int>(s.toFirstWin.size());
        o.medianToFirstWin = Median(s.toFirstWin);
        for (int k = 0; k < 2; ++k) {
            const int n = o.taps[k];
            if (n > 0) o.tapMean[k] = s.sum[k] / n;
            // Sample variance from the running sums: offsets 10 and 20 give sum 30 and squares
            // 500, so (500 - 900 / 2) / 1 = 50 and a deviation of about 7.1. The max keeps a tiny
            // negative rounding error from turning the root into NaN.
            if (n > 1) o.tapSd[k] = std::sqrt(std::max(0.0, (s.squares[k] - s.sum[k] * s.sum[k] / n) / (n - 1)));
        }
        if (auto it = windows.find(stage); it != windows.end()) {
            o.tier = it->second->tier;
            // An unparsed stage keeps its tier but a window of 0, which Breaks, the CSV and the
            // chart treat as no prediction.
            if (it->second->parsed) o.windowMs = it->second->WindowMs();
        }
        f.stages.push_back(o);
    }
    // Runs after every stage has its rate, window and tier. The neighbour passed is the previous
    // observed stage, which may not be the previous number; Breaks checks that.
    for (size_t i = 0; i < f.stages.size(); ++i) f.stages[i].breaks = Breaks(f.stages[i], i ? &f.stages[i - 1] : nullptr);
    return f;
}

std::string FunnelCsv(const ObservedFunnel& funnel) {
    std::string csv =
        "stage,players,attempts,wins,win_rate,first_try_wins,first_try_win_rate,winners,median_attempts_to_first_win,"
        "stopped,stopped_share,tap1_n,tap1_mean_ms,tap1_sd_ms,tap2_n,tap2_mean_ms,tap2_sd_ms,window_ms,tier,flags\n";
    // Values that do not exist are left blank instead of written as 0: the median without winners,
    // a mean without taps, a deviation with fewer than two taps, a window without a prediction.
    // The columns must stay in the header's order.
    for (const ObservedStage& s : funnel.stages) {
        csv += std::to_string(s.stage) + "," + std::to_string(s.players) + "," + std::to_string(s.attempts) + "," +
               std::to_string(s.wins) + "," + Fixed(s.WinRate(), 4) + "," + std::to_string(s.firstTryWins) + "," +
               Fixed(s.FirstTryRate(), 4) + "," + std::to_string(s.winners) + "," +
               (s.winners ? Fixed(s.medianToFirstWin, 1) : std::string()) + "," + std::to_string(s.stopped) + "," +
               Fixed(s.StoppedShare(), 4);
        for (int k = 0; k < 2; ++k)
            csv += "," + std::to_string(s.taps[k]) + "," + (s.taps[k] ? Fixed(s.tapMean[k], 1) : std::string()) + "," +
                   (s.taps[k] > 1 ? Fixed(s.tapSd[k], 1) : std::string());
        csv += "," + (s.windowMs > 0 ? Fixed(s.windowMs, 1) : std::string()) + "," + std::to_string(s.tier) + "," +
               Field(s.breaks) + "\n";
    }
    return csv;
}

// --- The panel ---------------------------------------------------------------------------

namespace {

// The windows' chart's margins and colours, so that the stages line up and read alike.
using namespace chart;
constexpr float kGap = 40;

const Color kRateBar = kBar;
const Color kThinBar{0.78f, 0.82f, 0.88f, 1};
const Color kFirstTry{0.10f, 0.30f, 0.60f, 1};
const Color kWindow{0.45f, 0.45f, 0.48f, 1};
const Color kBreak = kWarn;
// The two tap colours are translucent, so grid lines and the red half-window marks stay visible
// through the bands.
const Color kV{0.13f, 0.36f, 0.70f, 0.45f};
const Color kVDot = kVLine;
const Color kH{0.10f, 0.55f, 0.35f, 0.45f};
const Color kHDot = kHLine;

}  // namespace

void DrawFunnelPanel(RasterImage& img, float height, const ObservedFunnel& funnel, const TierBounds& tiers,
                     int lastStage) {
    const float width = static_cast<float>(img.Width());
    const float plotW = width - kLeft - kRight;
    // Two strips: the win rates above, the tap offsets below.
    const float plotH = height - kTop - kBottom;
    // The gap comes off first, then 42 % goes to the offsets: a plot height of 540 leaves 500,
    // split into 210 for offsets and 290 for rates. Y grows upwards, so the rate strip starts
    // above the offset strip.
    const float offsetH = (plotH - kGap) * 0.42f, rateH = plotH - kGap - offsetH;
    const float rateY0 = kBottom + offsetH + kGap, offY0 = kBottom;
    // Must return before the code below, which takes the last stage of the list.
    if (funnel.stages.empty()) {
        img.DrawText("No play attempts in the source", {kLeft, height * 0.5f - 20, plotW, 40}, 24, kMuted,
                     RasterImage::Align::Centre);
        return;
    }
    const int firstStage = 1;
    // Widened to the last observed stage, so that no bar falls outside the axis when play went
    // further than the caller's range.
    lastStage = std::max(lastStage, funnel.stages.back().stage);
    const float slot = plotW / static_cast<float>(lastStage - firstStage + 1);
    auto X = [&](double stage) { return kLeft + (static_cast<float>(stage - firstStage) + 0.5f) * slot; };

    double topWindow = 0, topOffset = 0;
    for (const ObservedStage& s : funnel.stages) {
        topWindow = std::max(topWindow, s.windowMs);
        // Half the window, because the red marks are drawn that far either side of zero; the tap
        // bands below may need more room.
        topOffset = std::max(topOffset, s.windowMs * 0.5);
        for (int k = 0; k < 2; ++k)
            if (s.taps[k]) topOffset = std::max(topOffset, std::fabs(s.tapMean[k]) + s.tapSd[k]);
    }
    if (topWindow <= 0) topWindow = 100;
    const double wStep = NiceStep(topWindow);
    // Adds 5 % headroom and rounds up to a whole step. With a maximum of 180 and a step of 50, 189
    // / 50 rounds up to 4, so the axis ends at 200.
    topWindow = std::ceil(topWindow * 1.05 / wStep) * wStep;
    if (topOffset <= 0) topOffset = 50;
    // Doubled because this axis runs from minus to plus topOffset. Making the limit a multiple of
    // the step puts a grid line on zero.
    const double oStep = NiceStep(2 * topOffset);
    topOffset = std::ceil(topOffset * 1.05 / oStep) * oStep;
    auto YRate = [&](double r) { return rateY0 + static_cast<float>(r) * rateH; };
    auto YWindow = [&](double ms) { return rateY0 + static_cast<float>(ms / topWindow) * rateH; };
    auto YOff = [&](double ms) { return offY0 + offsetH * 0.5f + static_cast<float>(ms / topOffset) * offsetH * 0.5f; };

    // Tiers as bands behind both strips.
    for (size_t i = 0; i < tiers.first.size(); ++i) {
        const int from = std::max(tiers.first[i], firstStage);
        // A tier ends just before the next one starts, and the last at `tiers.last`. Starts of 1,
        // 11 and 26 with last 40 give 1-10, 11-25 and 26-40, each then cut to the axis.
        const int to = std::min(i + 1 < tiers.first.size() ? tiers.first[i + 1] - 1 : tiers.last, lastStage);
        if (from > to) continue;
        const float x0 = X(from) - slot * 0.5f, x1 = X(to) + slot * 0.5f;
        if (i % 2 == 0) {
            img.FillRect({x0, rateY0, x1 - x0, rateH}, kBand);
            img.FillRect({x0, offY0, x1 - x0, offsetH}, kBand);
        }
        const std::string name = "tier " + std::to_string(i + 1);
        img.DrawText(name, {x0, rateY0 + rateH - 24, x1 - x0, 20}, 14, kMuted, RasterImage::Align::Centre);
    }
    // Grids and axes: the rate on the left, the window on the right; the offsets below.
    for (int p = 0; p <= 100; p += 20) {
        img.DrawLine({kLeft, YRate(p / 100.0)}, {kLeft + plotW, YRate(p / 100.0)}, 1, kGrid);
        img.DrawText(std::to_string(p) + " %", {0, YRate(p / 100.0) - 10, kLeft - 10, 20}, 15, kInk, RasterImage::Align::End);
    }
    // The labels at zero and at the very top are left out. The small tolerance absorbs rounding
    // that builds up from adding the step repeatedly.
    for (double ms = 0; ms <= topWindow + 1e-6; ms += wStep)
        if (ms > 0 && ms < topWindow - 1e-6) img.DrawText(Fixed(ms, 0) + " ms", {kLeft + plotW - 70, YWindow(ms) + 2, 66, 18}, 13, kWindow,
                                 RasterImage::Align::End);
    for (double ms = -topOffset; ms <= topOffset + 1e-6; ms += oStep) {
        img.DrawLine({kLeft, YOff(ms)}, {kLeft + plotW, YOff(ms)}, std::fabs(ms) < 1e-6 ? 1.5f : 1.0f,
                     std::fabs(ms) < 1e-6 ? kMuted : kGrid);
        img.DrawText(Fixed(ms, 0), {0, YOff(ms) - 10, kLeft - 10, 20}, 15, kInk, RasterImage::Align::End);
    }
    DrawStageTicks(img, X, firstStage, lastStage, offY0);
    for (float y0 : {rateY0, offY0}) {
        const float h = y0 == rateY0 ? rateH : offsetH;
        img.DrawLine({kLeft, y0}, {kLeft + plotW, y0}, 1.5f, kInk);
        img.DrawLine({kLeft, y0}, {kLeft, y0 + h}, 1.5f, kInk);
    }

    // The observed win rate as bars, the first-try rate as dots on them, the predicted window
    // as a line; a stage that breaks its tier's curve is marked above its bar.
    const ObservedStage* prev = nullptr;
    for (const ObservedStage& s : funnel.stages) {
        if (s.stage > lastStage) break;
        img.FillRect({X(s.stage) - slot * 0.32f, rateY0, slot * 0.64f, YRate(s.WinRate()) - rateY0},
                     s.attempts < ObservedStage::kMinAttempts ? kThinBar : kRateBar);
        img.FillDisc({X(s.stage), YRate(s.FirstTryRate())}, 3.5f, kFirstTry);
        if (s.windowMs > 0) {
            // Joined only to a directly preceding stage that also has a window, so the line breaks
            // where a stage was not played or not measured.
            if (prev && prev->stage == s.stage - 1 && prev->windowMs > 0)
                img.DrawLine({X(prev->stage), YWindow(prev->windowMs)}, {X(s.stage), YWindow(s.windowMs)}, 2.5f, kWindow);
            img.FillDisc({X(s.stage), YWindow(s.windowMs)}, 3.0f, kWindow);
        }
        if (!s.breaks.empty()) img.FillDisc({X(s.stage), YRate(s.WinRate()) + 14}, 7, kBreak);
        prev = &s;

        // Offsets: mean and one standard deviation either side, per line, inside the half
        // window either side of the middle (a tap inside it lands in the circle).
        if (s.windowMs > 0) {
            const float hw = slot * 0.45f;
            img.DrawLine({X(s.stage) - hw, YOff(s.windowMs * 0.5)}, {X(s.stage) + hw, YOff(s.windowMs * 0.5)}, 1.5f, kLimit);
            img.DrawLine({X(s.stage) - hw, YOff(-s.windowMs * 0.5)}, {X(s.stage) + hw, YOff(-s.windowMs * 0.5)}, 1.5f, kLimit);
        }
        const Color band[2] = {kV, kH}, dot[2] = {kVDot, kHDot};
        for (int k = 0; k < 2; ++k) {
            if (!s.taps[k]) continue;
            // The two taps sit side by side: centres at 0.13 slot either way and bands 0.22 wide
            // leave a gap of 0.04 slot between them. A single tap has deviation 0, so only its dot
            // shows.
            const float x = X(s.stage) + (k ? 0.13f : -0.13f) * slot;
            const double lo = s.tapMean[k] - s.tapSd[k], hi = s.tapMean[k] + s.tapSd[k];
            img.FillRect({x - slot * 0.11f, YOff(lo), slot * 0.22f, YOff(hi) - YOff(lo)}, band[k]);
            img.FillDisc({x, YOff(s.tapMean[k])}, 2.5f, dot[k]);
        }
    }

    img.DrawText("What players did: observed win rate beside the predicted window", {kLeft, height - 46, plotW, 32}, 26, kInk);
    img.DrawText(std::to_string(funnel.installs) + " players, " + std::to_string(funnel.attempts) +
                     " attempts; below: each tap's offset from the middle of its window (mean and one standard "
                     "deviation), the red marks half the window either side",
                 {kLeft, height - 74, plotW, 22}, 15, kMuted);
    img.DrawText("stage", {kLeft, 14, plotW, 24}, 17, kInk, RasterImage::Align::Centre);
    img.DrawText("ms", {8, offY0 + offsetH - 4, 60, 22}, 17, kInk);
    struct Key {
        const char* text;
        Color color;
        int kind;  // 0 bar, 1 dot, 2 line, 3 big dot
    };
    // The 30 in this text is written by hand and has to follow ObservedStage::kMinAttempts if that
    // changes.
    const Key keys[] = {{"win rate", kRateBar, 0},       {"(fewer than 30 attempts)", kThinBar, 0},
                        {"first-try win rate", kFirstTry, 1},
                        {"predicted window (ms at the right)", kWindow, 2}, {"breaks its tier's curve", kBreak, 3},
                        {"first tap offset", kV, 0},     {"second tap offset", kH, 0}};
    float kx = kLeft + plotW;
    const float ky = height - 104;
    // Laid out from the right edge leftwards, walking the array backwards so that it reads in
    // array order. Each entry takes its text width plus 22 for the symbol, then 18 of spacing. The
    // index is signed so that the loop can end below 0.
    for (int i = static_cast<int>(std::size(keys)) - 1; i >= 0; --i) {
        const float w = img.MeasureText(keys[i].text, 14).x;
        kx -= w + 22;
        switch (keys[i].kind) {
            case 0: img.FillRect({kx, ky - 6, 16, 12}, keys[i].color); break;
            case 1: img.FillDisc({kx + 8, ky}, 3.5f, keys[i].color); break;
            case 2: img.DrawLine({kx, ky}, {kx + 16, ky}, 2.5f, keys[i].color); break;
            default: img.FillDisc({kx + 8, ky}, 7, keys[i].color); break;
        }
        img.DrawText(keys[i].text, {kx + 22, ky - 10, w + 4, 20}, 14, kInk);
        kx -= 18;
    }
}

}  // namespace ps
