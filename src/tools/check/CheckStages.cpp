#include "tools/check/CheckStages.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <unistd.h>

#include "aim/AimConMgr.h"
#include "aim/TargetPosImage.h"
#include "flow/GameMgr.h"
#include "flow/StageLoader.h"
#include "patient/CharCon2.h"
#include "patient/CharCon2Mgr.h"
#include "patient/CharDataMgr.h"
#include "platform/Commands.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Prefs.h"
#include "platform/Random.h"
#include "platform/Resources.h"
#include "platform/Scene.h"
#include "platform/SceneManager.h"
#include "platform/SceneObject.h"
#include "platform/Screen.h"
#include "platform/Time.h"
#include "platform/UI.h"
#include "platform/anim/SkinnedMeshRenderer.h"
#include "platform/physics/CircleCollider2D.h"
#include "platform/physics/MeshCollider.h"

namespace ps {
namespace {

// Real seconds a stage may take from its set-up to the bake (about 11 s when all is well).
constexpr double kStageLimitSeconds = 40.0;

std::string Num(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}
std::string Pair(const Vec2& v) { return "(" + Num(v.x) + ", " + Num(v.y) + ")"; }
std::string Triple(const Vec3& v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "(%.3f, %.3f, %.3f)", v.x, v.y, v.z);
    return buf;
}
// Where the pose part and the head stood at the bake: what an author needs to frame them.
std::string SpotText(const StageCheck& c) {
    std::string s = c.spotSeen ? "spot " + Triple(c.spotWorld) + " shows at " + Pair(c.spotAim) : "";
    if (c.faceSeen)
        s += std::string(s.empty() ? "" : ", ") + "face " + Pair(c.faceMin) + "-" + Pair(c.faceMax) + " world " +
             Triple(c.faceWorldMin) + "-" + Triple(c.faceWorldMax);
    return s;
}

CharCon2Mgr* FindDirector() {
    SceneObject* o = SceneObject::Find("CharCon2Mgr");
    return o ? o->GetComponent<CharCon2Mgr>() : nullptr;
}

bool Baked(CharCon2Mgr* d) {
    Transform* t = d ? d->trChar.Get() : nullptr;
    return t && !t->gameObject()->GetComponentsInChildren<MeshCollider>().empty();
}

bool StepUntil(const std::function<bool()>& cond, double seconds) {
    const double end = Time::realtimeSinceStartup + seconds;
    while (!cond()) {
        if (Time::realtimeSinceStartup >= end) return false;
        Engine::Step(Engine::kFixedStep);
    }
    return true;
}

// Where a point in the world shows on the aim panel, seen from the zoom camera (the aim's own
// view ray, replayed from the camera). False behind the camera.
bool OnPanel(const Vec3& world, const Vec3& camera, Vec2& out) {
    const Vec3 rel = world - camera;
    if (rel.z <= 0.01f) return false;
    out = Vec2(rel.x, rel.y) * (AimConMgr::kPanelDepth / rel.z);
    return true;
}

// A UI rectangle on the screen, in panel units.
bool PanelRect(const UIRect* r, const StageCheck& c, Vec2& lo, Vec2& hi) {
    if (!r || Screen::width <= 0 || Screen::height <= 0) return false;
    const Rect px = r->ScreenRect();
    auto toPanel = [&](float x, float y) {
        return Vec2((x / static_cast<float>(Screen::width) * 2 - 1) * c.screenHalf.x,
                    (y / static_cast<float>(Screen::height) * 2 - 1) * c.screenHalf.y);
    };
    lo = toPanel(px.x, px.y);
    hi = toPanel(px.x + px.width, px.y + px.height);
    return true;
}

const UIRect* RectOf(const SceneObject* o) { return o ? o->GetComponent<UIRect>() : nullptr; }

// The screen and its panels on the aim panel, the circle's size, and the patient's head: the
// box of the vertices its head bone carries most, as skinned at the bake.
void MeasureFraming(GameMgr& gm, CharCon2Mgr& d, Camera& zoom, StageCheck& c) {
    SceneObject* uiCam = SceneObject::Find("UI_Cam");
    Camera* ui = uiCam ? uiCam->GetComponent<Camera>() : nullptr;
    const float half = ui ? ui->orthographicSize : 0.0f;
    c.screenHalf = Vec2(half * static_cast<float>(Screen::width) / static_cast<float>(std::max(1, Screen::height)), half);
    c.topPanelY = c.screenHalf.y;
    Vec2 lo, hi;
    for (const char* panel : {"LevelShadow", "LevelBadge", "BtnSettings"})
        if (PanelRect(RectOf(SceneObject::Find(panel)), c, lo, hi)) c.topPanelY = std::min(c.topPanelY, lo.y);
    c.hintTopY = -c.screenHalf.y;
    if (AimConMgr* aim = gm.aimConMgr.Get()) {
        if (PanelRect(RectOf(aim->goTouchMsg.Get()), c, lo, hi)) c.hintTopY = hi.y;
        if (auto* circle = dynamic_cast<CircleCollider2D*>(aim->colTargetArea.Get())) {
            Transform* marker = gm.trTargetPos.Get();
            auto* image = marker ? marker->gameObject()->GetComponent<TargetPosImage>() : nullptr;
            c.circleRadius = circle->radius * (image ? image->GetToScale() : 1.0f);
        }
    }

    Transform* patient = d.trChar.Get();
    if (!patient) return;
    const Vec3 eye = zoom.transform().Position();
    Vec3 wlo(1e9f), whi(-1e9f);
    Vec2 plo(1e9f), phi(-1e9f);
    bool any = false, inFront = true;
    for (SkinnedMeshRenderer* skinned : patient->gameObject()->GetComponentsInChildren<SkinnedMeshRenderer>()) {
        const SkinData* skin = skinned->skin.get();
        if (!skin) continue;
        int head = -1;
        for (size_t j = 0; j < skin->jointNames.size(); ++j)
            if (skin->jointNames[j] == "Head") head = static_cast<int>(j);
        if (head < 0) continue;
        Mesh pose;
        skinned->BakeMesh(pose);
        const Mat4 toWorld = skinned->transform().LocalToWorld();
        const size_t n = std::min({pose.positions.size(), skin->joints.size(), skin->weights.size()});
        for (size_t v = 0; v < n; ++v) {
            int most = 0;
            for (int k = 1; k < 4; ++k)
                if (skin->weights[v][k] > skin->weights[v][most]) most = k;
            if (skin->joints[v][most] != head) continue;
            const Vec3 w = Vec3(toWorld * Vec4(pose.positions[v], 1.0f));
            wlo = glm::min(wlo, w);
            whi = glm::max(whi, w);
            Vec2 p;
            if (!OnPanel(w, eye, p)) {
                inFront = false;
                continue;
            }
            plo = glm::min(plo, p);
            phi = glm::max(phi, p);
            any = true;
        }
    }
    if (!any || !inFront) return;
    // The face: the head's lower part, chin to brow; the hair above it may meet the panels.
    c.faceSeen = true;
    c.faceMin = plo;
    c.faceMax = Vec2(phi.x, plo.y + (phi.y - plo.y) * StageCheck::kFaceShare);
    c.faceWorldMin = wlo;
    c.faceWorldMax = Vec3(whi.x, wlo.y + (whi.y - wlo.y) * StageCheck::kFaceShare, whi.z);
}

// Plays stage `c.stage` from its set-up to the bake and runs the checks that need the patient.
void PlayStage(GameMgr& gm, StageCheck& c) {
    Ref<CharCon2Mgr> old = FindDirector();
    gm.nowStage = c.stage;
    // The test panel's way to a stage: unload, then set up nowStage. Each file is checked as the
    // stage of its own number, so the flow's wrap after the last stage must not send a file that
    // lies beyond it (after a gap) to another stage.
    const int maxStage = gm.maxStage;
    gm.maxStage = std::max(maxStage, c.stage);
    gm.BtnOnRetry();
    CharCon2Mgr* director = nullptr;
    const bool started = StepUntil([&] {
        director = FindDirector();
        return director && director != old.Get();
    }, 5.0);
    gm.maxStage = maxStage;
    if (!started) return;
    Ref<CharCon2Mgr> d(director);
    StepUntil([&] { return !d || Baked(d.Get()) || (gm.goPanBtn && gm.goPanBtn->ActiveInHierarchy()); },
              kStageLimitSeconds);
    if (!d || !Baked(d.Get())) return;
    c.baked = true;

    CharCon2* con = d->charCon.Get();
    Transform* spot = con && con->bSickDataTarget ? con->trTargetObject.Get() : nullptr;
    c.hasPart = spot != nullptr;
    Camera* zoom = d->zoomCam.Get();
    if (spot && zoom) {
        c.spotWorld = spot->Position();
        c.spotSeen = OnPanel(c.spotWorld, zoom->transform().Position(), c.spotAim);
    }
    if (zoom) MeasureFraming(gm, *d, *zoom, c);
    AimConMgr* aim = gm.aimConMgr.Get();
    if (!aim) return;
    aim->myPos = c.target;
    const size_t before = Log::Captured().size();
    c.onBody = aim->HitOnMesh();
    const auto& lines = Log::Captured();
    for (size_t i = before; i < lines.size(); ++i)
        if (lines[i].rfind(" --- hit :", 0) == 0) c.hitName = lines[i].substr(10);
    // The aim leaves its hit marker where the ray struck: another part of the body in front of
    // the spot (a hunched head over the neck) means the player cannot see what to treat.
    SceneObject* hitMark = SceneObject::Find("TargetArea_Test");
    if (c.onBody && spot && hitMark) {
        c.spotGap = glm::distance(hitMark->transform().Position(), c.spotWorld);
        c.spotShows = c.spotGap <= StageCheck::kSpotReach;
    }
}

}  // namespace

std::vector<std::string> StageCheck::FramingFaults() const {
    std::vector<std::string> out;
    if (!baked || screenHalf.y <= 0) return out;
    // Where a box falls short of the screen or reaches under the top panel.
    auto place = [&](const char* what, Vec2 lo, Vec2 hi) {
        if (lo.x < -screenHalf.x || hi.x > screenHalf.x || lo.y < -screenHalf.y || hi.y > screenHalf.y)
            out.push_back(std::string(what) + " is off screen");
        else if (hi.y > topPanelY)
            out.push_back(std::string(what) + " is under the top panel");
    };
    if (!part.empty() && spotSeen) place("the sore spot", spotAim, spotAim);
    const Vec2 r(circleRadius);
    place("the circle", target - r, target + r);
    if (!faceSeen) {
        out.push_back("the face is not in front of the camera");
        return out;
    }
    const size_t before = out.size();
    place("the face", faceMin, faceMax);
    if (out.size() == before && faceMin.y < hintTopY) out.push_back("the face is under the aiming hint");
    return out;
}

GameMgr* FindGameMgr() {
    SceneObject* o = SceneObject::Find("GameMgr");
    return o ? o->GetComponent<GameMgr>() : nullptr;
}

std::vector<StageCheck> CheckAllStages() {
    Engine::Reset();
    Screen::SetSize(720, 1280);
    Random::Seed(1);
    Log::StartCapture();
    std::vector<StageCheck> out;
    Scene* play = SceneManager::LoadScene("GamePlay");
    GameMgr* gm = play ? FindGameMgr() : nullptr;
    if (!gm) {
        StageCheck c;
        c.file = "(GamePlay)";
        c.problem = "the play scene or its GameMgr is missing";
        out.push_back(c);
        return out;
    }
    CharDataMgr* catalogue = CharDataMgr::Instance();
    Ref<GameMgr> gmRef(gm);
    // Let the first stage's own set-up finish, so its scene is not loaded twice.
    StepUntil([] { return FindDirector() != nullptr; }, 5.0);

    std::map<int, std::string> byNumber;
    std::vector<std::string> badNames;
    for (const auto& [file, n] : StageLoader::ListStageFiles()) {
        if (n > 0 && !byNumber.count(n)) byNumber[n] = file;
        else badNames.push_back(file);
    }
    // The game plays 1 up to the first missing number. Only the files present are walked: the
    // first gap is one entry, and each file after it is reported as unreachable.
    int played = 0;
    while (byNumber.count(played + 1)) ++played;
    if (byNumber.size() > static_cast<size_t>(played) || byNumber.empty()) byNumber[played + 1] = "";

    for (const auto& [n, file] : byNumber) {
        StageCheck c;
        c.stage = n;
        c.file = file.empty() ? SwDataFormat::StageFileName(n) + ".json" : file;
        c.exists = !file.empty();
        c.played = played;
        SwDataFormat::Data4StageFile rec;
        if (c.exists) c.parsed = StageLoader::ReadStageFile(n, rec, &c.problem);
        if (c.parsed) {
            c.model = rec.charModel;
            c.controller = rec.charController;
            c.part = rec.trName;
            c.target = rec.targetPosition;
            c.hasModel = catalogue && catalogue->GetCharModel(rec.charModel);
            c.hasController = catalogue && catalogue->GetController(rec.charController);
            if (AimConMgr* aim = gm->aimConMgr.Get()) {
                const float x0 = std::min(aim->posLeft.x, aim->posRight.x), x1 = std::max(aim->posLeft.x, aim->posRight.x);
                const float y0 = std::min(aim->posBottom.y, aim->posTop.y), y1 = std::max(aim->posBottom.y, aim->posTop.y);
                c.inSweep = c.target.x >= x0 && c.target.x <= x1 && c.target.y >= y0 && c.target.y <= y1;
            }
            if (c.hasModel && c.hasController && gmRef) PlayStage(*gmRef, c);
        }
        out.push_back(c);
    }
    for (const std::string& file : badNames) {
        StageCheck c;
        c.file = file;
        c.exists = true;
        c.problem = "not a stage file name (Stage_<8 digits>.json), or a second file for one stage";
        out.push_back(c);
    }
    Engine::Reset();
    Log::StopCapture();
    return out;
}

std::string FormatStageCheck(const StageCheck& c) {
    const std::string head = c.file + (c.Passed() ? "  ok  " : "  FAIL  ");
    if (!c.exists) return head + "missing: stage " + std::to_string(c.stage) + " has no file, so the game ends its stages before it";
    // A file after the first gap is checked all the same: its faults come first, then why the
    // game never gets to it.
    const std::string unreachable = c.stage > 0 && !c.Reachable()
        ? "unreachable: the game plays stages 1 to " + std::to_string(c.played) + " (no stage " +
              std::to_string(c.played + 1) + "), never this one"
        : "";
    auto faults = [&](const std::string& text) { return head + text + (unreachable.empty() ? "" : "; " + unreachable); };
    if (!c.parsed) return faults("does not parse: " + c.problem);
    std::vector<std::string> bad;
    if (!c.hasModel) bad.push_back("no model \"" + c.model + "\" in the catalogue");
    if (!c.hasController) bad.push_back("no controller \"" + c.controller + "\" in the catalogue");
    if (c.hasModel && c.hasController) {
        if (!c.baked) bad.push_back("the stage never reached the body bake");
        else if (!c.hasPart && !c.part.empty()) bad.push_back("the patient has no pose part \"" + c.part + "\"");
        if (c.baked && !c.onBody) bad.push_back("target " + Pair(c.target) + " is off the body" +
                                                (c.hitName.empty() ? "" : " (hit " + c.hitName + ")"));
        if (c.onBody && c.hasPart && !c.spotShows && !c.part.empty())
            bad.push_back("the pose part is hidden: the target meets the body " + Num(c.spotGap * 100) +
                          " cm from it");
    }
    if (!c.inSweep) bad.push_back("target " + Pair(c.target) + " is outside the sweep limits");
    for (const std::string& f : c.FramingFaults()) bad.push_back(f);
    if (!bad.empty()) {
        std::string text;
        for (size_t i = 0; i < bad.size(); ++i) text += (i ? "; " : "") + bad[i];
        if (c.spotSeen || c.faceSeen) text += "; " + SpotText(c);
        return faults(text);
    }
    std::string line = head + (unreachable.empty() ? "" : unreachable + "; ");
    line += c.model + " / " + c.controller + " / " + (c.part.empty() ? "no pose part" : c.part) + ", target " + Pair(c.target) + " on " + c.hitName;
    if (c.spotSeen || c.faceSeen) line += ", " + SpotText(c);
    return line;
}

ToolPrefs::ToolPrefs(const std::string& tool) {
    own_ = !Prefs::IsOpen();
    if (!own_) {
        ok_ = true;
        return;
    }
    path_ = (std::filesystem::temp_directory_path() / ("pinsmith-" + tool + "-" + std::to_string(getpid()) + ".db")).string();
    ok_ = Prefs::Open(path_);
}

ToolPrefs::~ToolPrefs() {
    if (!own_) return;
    Prefs::Close();
    std::error_code ec;
    std::filesystem::remove(path_, ec);
}

int RunCheckStages(const std::vector<std::string>& args) {
    if (!args.empty()) {
        std::fprintf(stderr, "pinsmith check-stages: unknown argument '%s'\n", args[0].c_str());
        return 2;
    }
    ToolPrefs prefs("check-stages");
    if (!prefs.Ok()) return 2;
    const std::vector<StageCheck> checks = CheckAllStages();
    int passed = 0;
    for (const StageCheck& c : checks) {
        std::printf("%s\n", FormatStageCheck(c).c_str());
        passed += c.Passed();
    }
    std::printf("check-stages: %d of %zu stage files pass\n", passed, checks.size());
    std::fflush(stdout);
    return !checks.empty() && passed == static_cast<int>(checks.size()) ? 0 : 1;
}

void RegisterCheckStagesCommand() {
    Commands::Register("check-stages", RunCheckStages);
}

}  // namespace ps
