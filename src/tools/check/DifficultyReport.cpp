#include "tools/check/DifficultyReport.h"
#include "tools/check/ChartStyle.h"
#include "tools/check/ReportText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>

#include "aim/AimConMgr.h"
#include "aim/TargetPosImage.h"
#include "flow/Data4StageFile.h"
#include "flow/GameMgr.h"
#include "flow/StageLoader.h"
#include "platform/Commands.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/RasterImage.h"
#include "platform/Random.h"
#include "platform/SceneManager.h"
#include "platform/SceneObject.h"
#include "platform/Screen.h"
#include "platform/Time.h"
#include "platform/physics/Collider2D.h"
#include "tools/check/CheckStages.h"
#include "tools/check/ObservedFunnel.h"
#include "tween/Tween.h"

namespace ps {
namespace {

// Bisection steps: a 4 s leg is resolved to well under a microsecond.
constexpr int kBisectSteps = 32;
// Per-stage changes of the tuning that differ by more than this start a new tier.
constexpr float kRuleTolerance = 1e-3f;

// A frame of `seconds` with the tweens alone: the lines move exactly as a frame of that length
// moves them, while nothing else in the scene runs.
void StepTweens(double seconds) { Engine::StepOnly(static_cast<float>(seconds), {Phase::Tweens}); }

void StopLine(const Ref<Transform>& line) {
    if (Transform* t = line.Get()) Tween::Stop(t->gameObject());
}

// One line of the aim, restarted by its tap and run to a moment of its sweep.
class LineProbe {
public:
    LineProbe(AimConMgr& aim, Collider2D& area, Vec2 target, bool horizontal)
        : aim_(aim), area_(area), target_(target), horizontal_(horizontal) {}

    float LegSeconds() const { return horizontal_ ? aim_.fMoveTimeD : aim_.fMoveTimeR; }

    // The line's coordinate `t` seconds after the tap that starts it.
    float At(double t) {
        if (horizontal_) {
            // The first tap dead on the target's centre: the best the second tap can get.
            Transform* v = aim_.trVLine.Get();
            StopLine(aim_.trVLine);
            if (v) v->SetPosition(Vec3(target_.x, v->Position().y, v->Position().z));
            aim_.nowLState = LineState::ToRight;
            StopLine(aim_.trHLine);
            aim_.SetStateBy(LineState::ToDown);
        } else {
            aim_.SetStateBy(LineState::ToRight);
        }
        // A frame ends at most one leg, so the sweep is run a leg at a time.
        const double leg = LegSeconds();
        for (; t > leg; t -= leg) StepTweens(leg);
        StepTweens(t);
        Transform* line = horizontal_ ? aim_.trHLine.Get() : aim_.trVLine.Get();
        return line ? line->Position()[horizontal_ ? 1 : 0] : 0.0f;
    }

    // True when a tap `t` seconds into the sweep lands inside the target area.
    bool Inside(double t) {
        const float c = At(t);
        const Vec2 p = horizontal_ ? Vec2(aim_.myPos.x, c) : Vec2(c, target_.y);
        return area_.OverlapPoint(p);
    }

    // The window of leg `k` (0: out, 1: back), by the aim's own window finder.
    TapWindow Pass(int k) {
        return FindTapWindow(LegSeconds(), k, horizontal_ ? target_.y : target_.x, [this](double t) { return At(t); },
                             [this](double t) { return Inside(t); });
    }

private:
    AimConMgr& aim_;
    Collider2D& area_;
    Vec2 target_;
    bool horizontal_;
};

struct Tuning {
    float sweepV, sweepH, scale;
};

// The game's own tuning at stage `n`, read from the aim and the marker.
Tuning TuningAt(GameMgr& gm, AimConMgr& aim, TargetPosImage& marker, int n) {
    gm.nowStage = n;
    aim.ReCalcMoveTime();
    return {aim.fMoveTimeR, aim.fMoveTimeD, marker.GetToScale()};
}

// Tiers: a new one starts where any per-stage step of the tuning changes (a floor reached, a
// new slope), so a tier is a run of stages that get harder by one rule. The walk covers at least
// stages 1 to `least`, then goes on towards `most` only until the tuning stops changing (every
// value at its floor), so a far stage number costs no walk over every number before it.
TierBounds FindTiers(const std::function<Tuning(int)>& at, int least, int most) {
    TierBounds t;
    t.last = std::max(least, most);
    t.first.push_back(1);
    Tuning prev2 = at(1), prev = at(2);
    auto same = [](const Tuning& a, const Tuning& b) {
        return a.sweepV == b.sweepV && a.sweepH == b.sweepH && a.scale == b.scale;
    };
    for (int n = 3; n <= t.last; ++n) {
        const Tuning cur = at(n);
        auto changed = [&](float Tuning::*f) {
            return std::abs((cur.*f - prev.*f) - (prev.*f - prev2.*f)) > kRuleTolerance;
        };
        if (changed(&Tuning::sweepV) || changed(&Tuning::sweepH) || changed(&Tuning::scale)) t.first.push_back(n);
        if (n > least && same(cur, prev) && same(prev, prev2)) break;
        prev2 = prev;
        prev = cur;
    }
    return t;
}

int TierOf(const TierBounds& t, int stage) {
    int tier = 0;
    for (size_t i = 0; i < t.first.size(); ++i)
        if (stage >= t.first[i]) tier = static_cast<int>(i) + 1;
    return tier;
}

// Distance from the target's centre to the area's edge along x, by the area's own point test.
float HalfWidth(Collider2D& area, Vec2 centre) {
    if (!area.OverlapPoint(centre)) return 0;
    float in = 0, out = 1;
    while (area.OverlapPoint(centre + Vec2(out, 0)) && out < 1000) out *= 2;
    for (int i = 0; i < kBisectSteps; ++i) {
        const float m = (in + out) * 0.5f;
        (area.OverlapPoint(centre + Vec2(m, 0)) ? in : out) = m;
    }
    return in;
}

struct Aim {
    GameMgr* gm = nullptr;
    AimConMgr* aim = nullptr;
    TargetPosImage* marker = nullptr;
    Collider2D* area = nullptr;
};

void Measure(const Aim& a, const SwDataFormat::Data4StageFile& rec, StageDifficulty& d) {
    d.patient = rec.charModel;
    d.spot = rec.trName;
    d.target = rec.targetPosition;
    a.gm->nowStage = d.stage;
    a.gm->nowTargetPos = d.target;

    // The stage flow's own order: the aim is reset, the marker placed and shown (it shrinks to
    // the stage's size), then the lines become ready.
    StopLine(a.aim->trVLine);
    StopLine(a.aim->trHLine);
    a.aim->InitData();
    Transform& marker = a.marker->transform();
    marker.gameObject()->SetActive(false);
    marker.SetPosition(Vec3(d.target.x, d.target.y, marker.Position().z));
    marker.gameObject()->SetActive(true);
    StepTweens(TargetPosImage::kShrinkSeconds * 2);
    a.aim->ReadyMoveLine();
    d.sweepV = a.aim->fMoveTimeR;
    d.sweepH = a.aim->fMoveTimeD;
    if (MeshRenderer* img = a.marker->imgMy.Get()) d.circleScale = img->transform().LocalScale().x;
    d.circleHalfWidth = HalfWidth(*a.area, d.target);

    LineProbe vertical(*a.aim, *a.area, d.target, false);
    LineProbe horizontal(*a.aim, *a.area, d.target, true);
    for (int k = 0; k < 2; ++k) {
        d.v[k] = vertical.Pass(k);
        d.h[k] = horizontal.Pass(k);
    }
    StopLine(a.aim->trVLine);
    StopLine(a.aim->trHLine);
}

double WorstPass(const TapWindow (&w)[2]) { return std::min(w[0].Ms(), w[1].Ms()); }

void Flag(std::vector<StageDifficulty>& stages) {
    const StageDifficulty* before = nullptr;
    for (StageDifficulty& d : stages) {
        if (!d.parsed) {
            before = nullptr;
            continue;
        }
        d.tooShort = d.WindowMs() < StageDifficulty::kShortMs;
        if (before && before->stage == d.stage - 1 && before->tier == d.tier && before->WindowMs() > 0) {
            const double ratio = d.WindowMs() / before->WindowMs();
            if (ratio >= StageDifficulty::kMuchEasierRatio) {
                d.easierThan = before->stage;
                d.easierRatio = ratio;
            }
        }
        before = &d;
    }
}

using report::Field;
using report::Fixed;

// The whole text or nothing: written beside, then moved over the old file.
bool WriteTextFile(const std::string& path, const std::string& text) {
    const std::string part = path + ".part";
    FILE* f = std::fopen(part.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    if (std::fclose(f) != 0 || !ok || std::rename(part.c_str(), path.c_str()) != 0) {
        std::remove(part.c_str());
        return false;
    }
    return true;
}

std::string FlagText(const StageDifficulty& d) {
    std::vector<std::string> flags;
    if (!d.Reachable())
        flags.push_back("unreachable: the game plays stages 1 to " + std::to_string(d.played) + " (no stage " +
                        std::to_string(d.played + 1) + ")");
    if (!d.parsed) {
        flags.push_back("not measured: " + d.problem);
    } else {
        if (d.tooShort)
            flags.push_back("window " + Fixed(d.WindowMs(), 1) + " ms is below " + Fixed(StageDifficulty::kShortMs, 0) + " ms");
        if (d.easierThan > 0)
            flags.push_back(Fixed(d.easierRatio, 2) + " times the window of stage " + std::to_string(d.easierThan));
    }
    std::string s;
    for (size_t i = 0; i < flags.size(); ++i) s += (i ? "; " : "") + flags[i];
    return s;
}

}  // namespace

double StageDifficulty::VerticalMs() const { return WorstPass(v); }
double StageDifficulty::HorizontalMs() const { return WorstPass(h); }
double StageDifficulty::WindowMs() const { return std::min(VerticalMs(), HorizontalMs()); }

std::vector<StageDifficulty> MeasureDifficulty(TierBounds* tiersOut) {
    Engine::Reset();
    Screen::SetSize(720, 1280);
    Random::Seed(1);
    std::vector<StageDifficulty> out;
    // Built, never stepped: the stage flow does not start, the report drives the aim itself.
    Aim a;
    if (SceneManager::LoadScene("GamePlay")) a.gm = FindGameMgr();
    if (a.gm) {
        a.aim = a.gm->aimConMgr.Get();
        if (Transform* m = a.gm->trTargetPos.Get()) a.marker = m->gameObject()->GetComponent<TargetPosImage>();
    }
    if (a.aim) a.area = a.aim->colTargetArea.Get();
    if (!a.gm || !a.aim || !a.marker || !a.area) {
        StageDifficulty d;
        d.file = "(GamePlay)";
        d.problem = "the play scene, its GameMgr, aim, target marker or target area is missing";
        out.push_back(d);
        Engine::Reset();
        return out;
    }

    std::map<int, std::string> byNumber;
    for (const auto& [file, n] : StageLoader::ListStageFiles())
        if (n > 0 && !byNumber.count(n)) byNumber[n] = file;
    // The game plays 1 up to the first missing number; a file after the gap is measured and
    // flagged as unreachable.
    int played = 0;
    while (byNumber.count(played + 1)) ++played;
    const int highest = byNumber.empty() ? 0 : byNumber.rbegin()->first;
    const TierBounds tiers = FindTiers([&](int n) { return TuningAt(*a.gm, *a.aim, *a.marker, n); },
                                       std::max(a.gm->maxStage, played), highest);

    for (const auto& [n, file] : byNumber) {
        StageDifficulty d;
        d.stage = n;
        d.file = file;
        d.tier = TierOf(tiers, n);
        d.played = played;
        SwDataFormat::Data4StageFile rec;
        d.parsed = StageLoader::ReadStageFile(n, rec, &d.problem);
        if (d.parsed) Measure(a, rec, d);
        out.push_back(d);
    }
    Flag(out);
    if (tiersOut) *tiersOut = tiers;
    Engine::Reset();
    return out;
}

std::string DifficultyCsv(const std::vector<StageDifficulty>& stages) {
    std::string csv =
        "stage,patient,spot,target_x,target_y,circle_scale,circle_half_width,v_sweep_s,h_sweep_s,"
        "v_pass1_from_ms,v_pass1_to_ms,v_pass2_from_ms,v_pass2_to_ms,"
        "h_pass1_from_ms,h_pass1_to_ms,h_pass2_from_ms,h_pass2_to_ms,"
        "v_window_ms,h_window_ms,window_ms,tier,flags\n";
    auto pass = [](const TapWindow& w) {
        return w.reached ? Fixed(w.fromMs, 1) + "," + Fixed(w.toMs, 1) : std::string(",");
    };
    for (const StageDifficulty& d : stages) {
        csv += std::to_string(d.stage) + ",";
        if (!d.parsed) {
            csv += ",,,,,,,,,,,,,,,,,,," + std::to_string(d.tier) + "," + Field(FlagText(d)) + "\n";
            continue;
        }
        csv += Field(d.patient) + "," + Field(d.spot) + "," + Fixed(d.target.x, 2) + "," + Fixed(d.target.y, 2) + "," +
               Fixed(d.circleScale, 2) + "," + Fixed(d.circleHalfWidth, 3) + "," + Fixed(d.sweepV, 2) + "," +
               Fixed(d.sweepH, 2) + "," + pass(d.v[0]) + "," + pass(d.v[1]) + "," + pass(d.h[0]) + "," +
               pass(d.h[1]) + "," + Fixed(d.VerticalMs(), 1) + "," + Fixed(d.HorizontalMs(), 1) + "," +
               Fixed(d.WindowMs(), 1) + "," + std::to_string(d.tier) + "," + Field(FlagText(d)) + "\n";
    }
    return csv;
}

// --- The chart ---------------------------------------------------------------------------

namespace {

constexpr int kChartW = 1400, kChartH = 720;
using namespace chart;
const Color kShortBar = kLimit;
const Color kEasyMark = kWarn;

}  // namespace

namespace {

// The windows' chart in the `kChartH` pixels above `oy`.
bool DrawWindows(RasterImage& img, float oy, const std::vector<StageDifficulty>& stages, const TierBounds& tiers,
                 int& lastShown) {
    std::vector<const StageDifficulty*> shown;
    // The stages the game plays: a file after the gap would stretch the axis over numbers
    // that have no stage.
    for (const StageDifficulty& d : stages)
        if (d.stage > 0 && d.Reachable()) shown.push_back(&d);
    if (shown.empty()) {
        Log::Write("difficulty-report: no stage to chart");
        return false;
    }
    const int firstStage = shown.front()->stage, lastStage = shown.back()->stage;
    lastShown = lastStage;
    double top = StageDifficulty::kShortMs;
    for (const StageDifficulty* d : shown) top = std::max({top, d->VerticalMs(), d->HorizontalMs()});
    const double step = NiceStep(top);
    top = std::ceil(top * 1.08 / step) * step;

    const float plotW = kChartW - kLeft - kRight, plotH = kChartH - kTop - kBottom;
    const float slot = plotW / static_cast<float>(lastStage - firstStage + 1);
    auto X = [&](double stage) { return kLeft + (static_cast<float>(stage - firstStage) + 0.5f) * slot; };
    const float bottom = kBottom + oy, chartTop = kChartH + oy;  // this chart's place in the picture
    auto Y = [&](double ms) { return bottom + static_cast<float>(ms / top) * plotH; };

    // Tiers as alternating bands, each named at its top.
    for (size_t i = 0; i < tiers.first.size(); ++i) {
        const int from = std::max(tiers.first[i], firstStage);
        const int to = std::min(i + 1 < tiers.first.size() ? tiers.first[i + 1] - 1 : tiers.last, lastStage);
        if (from > to) continue;
        const float x0 = X(from) - slot * 0.5f, x1 = X(to) + slot * 0.5f;
        if (i % 2 == 0) img.FillRect({x0, bottom, x1 - x0, plotH}, kBand);
        const std::string name = "tier " + std::to_string(i + 1) + ": " + std::to_string(from) +
                                 (to > from ? "\xE2\x80\x93" + std::to_string(to) : "");
        img.DrawText(name, {x0, bottom + plotH - 26, x1 - x0, 22}, 15, kMuted, RasterImage::Align::Centre);
    }
    // Grid and the left axis.
    for (double ms = 0; ms <= top + 1e-6; ms += step) {
        img.DrawLine({kLeft, Y(ms)}, {kLeft + plotW, Y(ms)}, 1, kGrid);
        img.DrawText(Fixed(ms, 0), {0, Y(ms) - 10, kLeft - 10, 20}, 15, kInk, RasterImage::Align::End);
    }
    DrawStageTicks(img, X, firstStage, lastStage, bottom);
    img.DrawLine({kLeft, bottom}, {kLeft + plotW, bottom}, 1.5f, kInk);
    img.DrawLine({kLeft, bottom}, {kLeft, bottom + plotH}, 1.5f, kInk);

    // The stage's window as bars, coloured when flagged.
    for (const StageDifficulty* d : shown) {
        if (!d->parsed) continue;
        img.FillRect({X(d->stage) - slot * 0.32f, bottom, slot * 0.64f, Y(d->WindowMs()) - bottom},
                     d->tooShort ? kShortBar : kBar);
    }
    img.DrawDashedLine({kLeft, Y(StageDifficulty::kShortMs)}, {kLeft + plotW, Y(StageDifficulty::kShortMs)}, 2, 10, 6,
                       kLimit);
    img.DrawText(Fixed(StageDifficulty::kShortMs, 0) + " ms", {kLeft + plotW - 80, Y(StageDifficulty::kShortMs) + 4, 76, 18},
                 14, kLimit, RasterImage::Align::End);

    // Each tap's window as a line over the stages it was measured on.
    auto series = [&](double (StageDifficulty::*ms)() const, Color c) {
        const StageDifficulty* prev = nullptr;
        for (const StageDifficulty* d : shown) {
            if (!d->parsed) {
                prev = nullptr;
                continue;
            }
            const Vec2 p(X(d->stage), Y((d->*ms)()));
            if (prev && prev->stage == d->stage - 1)
                img.DrawLine({X(prev->stage), Y((prev->*ms)())}, p, 2.5f, c);
            img.FillDisc(p, 3.5f, c);
            prev = d;
        }
    };
    series(&StageDifficulty::VerticalMs, kVLine);
    series(&StageDifficulty::HorizontalMs, kHLine);
    // Much easier than the stage before: a mark above the bar (a short stage can be both).
    for (const StageDifficulty* d : shown)
        if (d->parsed && d->easierThan > 0) {
            const float y = std::max({Y(d->VerticalMs()), Y(d->HorizontalMs())}) + 16;
            img.FillDisc({X(d->stage), y}, 7, kEasyMark);
        }

    // Title, axis names, legend.
    img.DrawText("Tap windows by stage", {kLeft, chartTop - 46, plotW, 32}, 26, kInk);
    img.DrawText("milliseconds in which a tap lands inside the target circle (the worse of each line's two passes)",
                 {kLeft, chartTop - 74, plotW, 22}, 15, kMuted);
    img.DrawText("stage", {kLeft, oy + 14, plotW, 24}, 17, kInk, RasterImage::Align::Centre);
    img.DrawText("ms", {8, bottom + plotH - 4, 60, 22}, 17, kInk);
    struct Key {
        const char* text;
        Color color;
        bool bar;
    };
    const Key keys[] = {{"first tap (vertical line)", kVLine, false},
                        {"second tap (horizontal line)", kHLine, false},
                        {"stage window (shorter of the two)", kBar, true},
                        {"below 80 ms", kShortBar, true},
                        {"much easier than the stage before", kEasyMark, false}};
    float kx = kLeft + plotW;
    const float ky = chartTop - 104;
    for (int i = static_cast<int>(std::size(keys)) - 1; i >= 0; --i) {
        const float w = img.MeasureText(keys[i].text, 14).x;
        kx -= w + 22;
        if (keys[i].bar) {
            img.FillRect({kx, ky - 6, 16, 12}, keys[i].color);
        } else if (keys[i].color == kEasyMark) {
            img.FillDisc({kx + 8, ky}, 7, keys[i].color);
        } else {
            img.DrawLine({kx, ky}, {kx + 16, ky}, 2.5f, keys[i].color);
            img.FillDisc({kx + 8, ky}, 3.5f, keys[i].color);
        }
        img.DrawText(keys[i].text, {kx + 22, ky - 10, w + 4, 20}, 14, kInk);
        kx -= 18;
    }
    return true;
}

}  // namespace

bool DrawDifficultyChart(const std::vector<StageDifficulty>& stages, const TierBounds& tiers, const std::string& path,
                         const ObservedFunnel* observed) {
    // The observed panel goes under the windows' chart, on the same stage axis.
    const int panels = observed ? 2 : 1;
    RasterImage img(kChartW, kChartH * panels, kPaper);
    int lastStage = 0;
    if (!DrawWindows(img, kChartH * (panels - 1), stages, tiers, lastStage)) return false;
    if (observed) DrawFunnelPanel(img, kChartH, *observed, tiers, lastStage);
    return img.WritePng(path);
}

int RunDifficultyReport(const std::vector<std::string>& args) {
    std::string out = "difficulty-report.png", source, funnelCsv = "difficulty-observed.csv";
    bool csvGiven = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::string* value = a == "--out" ? &out : a == "--observed" ? &source : a == "--observed-csv" ? &funnelCsv : nullptr;
        if (value && i + 1 < args.size() && !args[i + 1].empty()) {
            *value = args[++i];
            csvGiven = csvGiven || a == "--observed-csv";
        } else {
            std::fprintf(stderr, "pinsmith difficulty-report: %s\n",
                         value ? (a + (a == "--observed" ? " needs a collector's SQLite file or its export" : " needs a file name")).c_str()
                               : ("unknown argument '" + a + "'").c_str());
            return 2;
        }
    }
    if (csvGiven && source.empty()) {
        std::fprintf(stderr, "pinsmith difficulty-report: --observed-csv goes with --observed SOURCE\n");
        return 2;
    }
    // The source first: a wrong one costs nothing to find out.
    std::vector<ObservedAttempt> attempts;
    int skipped = 0;
    if (!source.empty()) {
        std::string error;
        if (!ReadObservedAttempts(source, attempts, skipped, error)) {
            std::fprintf(stderr, "pinsmith difficulty-report: --observed: %s\n", error.c_str());
            return 2;
        }
    }
    ToolPrefs prefs("difficulty-report");
    if (!prefs.Ok()) return 2;
    TierBounds tiers;
    const std::vector<StageDifficulty> stages = MeasureDifficulty(&tiers);
    std::fputs(DifficultyCsv(stages).c_str(), stdout);
    std::fflush(stdout);
    int measured = 0, flagged = 0;
    for (const StageDifficulty& d : stages) {
        measured += d.parsed;
        if (d.Flagged()) {
            ++flagged;
            std::fprintf(stderr, "%s: %s\n", d.file.c_str(), FlagText(d).c_str());
        }
    }
    if (measured == 0) {
        std::fprintf(stderr, "pinsmith difficulty-report: no stage could be measured\n");
        return 1;
    }
    std::optional<ObservedFunnel> funnel;
    if (!source.empty()) {
        funnel = BuildFunnel(attempts, stages);
        if (!WriteTextFile(funnelCsv, FunnelCsv(*funnel))) {
            std::fprintf(stderr, "pinsmith difficulty-report: cannot write '%s'\n", funnelCsv.c_str());
            return 1;
        }
        int breaks = 0;
        for (const ObservedStage& s : funnel->stages)
            if (!s.breaks.empty()) {
                ++breaks;
                std::fprintf(stderr, "observed stage %d: %s\n", s.stage, s.breaks.c_str());
            }
        std::fprintf(stderr, "difficulty-report: %d players, %d attempts on %zu stages observed, %d breaking their tier's curve%s; in %s\n",
                     funnel->installs, funnel->attempts, funnel->stages.size(), breaks,
                     skipped ? (", " + std::to_string(skipped) + " events not as the game sends them skipped").c_str() : "",
                     funnelCsv.c_str());
    }
    if (!DrawDifficultyChart(stages, tiers, out, funnel ? &*funnel : nullptr)) {
        std::fprintf(stderr, "pinsmith difficulty-report: cannot write the chart '%s'\n", out.c_str());
        return 1;
    }
    std::fprintf(stderr, "difficulty-report: %d stages, %d flagged; chart in %s\n", measured, flagged, out.c_str());
    return 0;
}

void RegisterDifficultyReportCommand() {
    Commands::Register("difficulty-report", RunDifficultyReport);
}

}  // namespace ps
