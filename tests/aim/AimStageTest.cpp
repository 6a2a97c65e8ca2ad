// One stage of the real "GamePlay" scene from the aim to the result panel, with a small
// character scene of its own: a zoom camera, a box body on the body layer and a director that
// hands over at once and reports the reaction after the zoom-out. A bot taps when the lines
// stand over the chosen point.
#include <algorithm>
#include <cmath>

#include "aim/AimConMgr.h"
#include "aim/NeedleCon.h"
#include "flow/GameMgr.h"
#include "patient/CharCon2Mgr.h"
#include "platform/Camera.h"
#include "platform/Layers.h"
#include "platform/Mesh.h"
#include "platform/UI.h"
#include "platform/physics/MeshCollider.h"
#include "progress/PlayData.h"
#include "scenes/AimPanelBuilder.h"
#include "support/SceneTest.h"

namespace ps::test {
namespace {

constexpr const char* kCharScene = "CharScene_AimTest";

GameMgr* Gm() {
    SceneObject* o = SceneObject::Find("GameMgr");
    return o ? o->GetComponent<GameMgr>() : nullptr;
}

// Registers, hands over after a short walk, and after the zoom-out reports the end.
class DirectorStandIn : public CharCon2Mgr {
public:
    void InitData() override {
        gameMgr = Gm();
        if (!gameMgr) return;
        gameMgr->SetCharConMgr(this);
        StartSequence(CoEnter());
    }
    Co CoZoomOut(bool win) override {
        co_await WaitForSeconds(0.5f);
        gameMgr->FinReaction();
    }

private:
    Co CoEnter() {
        co_await WaitForSeconds(0.5f);
        gameMgr->FinCharEnter();
    }
};

void BuildCharScene(Scene& scene) {
    // The zoom camera lines up with the aim: same aspect, fov 2·atan(S / 7.9), looking along +z.
    SceneObject* cam = SceneObject::Create("CharZoomCam", nullptr, &scene);
    cam->transform().SetPosition(Vec3(0, 0, -8));
    auto* c = cam->AddComponent<Camera>();
    c->fieldOfView = glm::degrees(2.0f * std::atan(kAimCamSize / 7.9f));
    c->cullingMask = ~(1u << Layers::kUI);

    // Front face at z = -2.25: the ray through (x, y) meets it at 0.728 (x, y).
    SceneObject* body = SceneObject::Create("Body", nullptr, &scene);
    body->tag = "char_mesh";
    body->layer = kCharMeshLayer;
    body->transform().SetPosition(Vec3(0, 0, -2));
    body->AddComponent<MeshCollider>()->sharedMesh = MakeBoxMesh({2, 2, 0.5f});

    SceneObject::Create("CharCon2Mgr", nullptr, &scene)->AddComponent<DirectorStandIn>();
}

struct StageCase {
    const char* name;
    Vec2 offset;  // from the stage's target; {0, 0} taps the centre
    Vec2 point;   // used when offset is not given
    bool useOffset;
    bool win, sky;
};

class AimStageTest : public SceneTest, public ::testing::WithParamInterface<StageCase> {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        SceneManager::Register(kCharScene, BuildCharScene);
        ASSERT_NE(SceneManager::LoadScene("GamePlay"), nullptr);
        gm = Gm();
        ASSERT_NE(gm, nullptr);
        gm->charSceneName = kCharScene;
        aim = gm->aimConMgr.Get();
        ASSERT_NE(aim, nullptr);
    }

    // Waits until the line stands within half a frame's travel of `value`, then taps.
    bool TapWhen(const std::function<float()>& pos, float value) {
        float last = pos();
        const bool ok = RunUntil(
            [&] {
                const float now = pos();
                const bool crossed = (last - value) * (now - value) <= 0.0f && last != now;
                last = now;
                return crossed || std::fabs(now - value) < 1e-3f;
            },
            20.0);
        if (ok) Tap();
        return ok;
    }

    int Index(const std::string& line) const {
        const auto& all = Log::Captured();
        auto it = std::find(all.begin(), all.end(), line);
        return it == all.end() ? -1 : static_cast<int>(it - all.begin());
    }

    GameMgr* gm = nullptr;
    AimConMgr* aim = nullptr;
};

TEST_P(AimStageTest, TapsDecideTheResult) {
    const StageCase& c = GetParam();
    ASSERT_TRUE(RunUntil([&] { return aim->bMoveLine; }, 20.0));
    const Vec2 target = gm->nowTargetPos;
    const Vec2 point = c.useOffset ? target + c.offset : c.point;

    Tap();
    ASSERT_EQ(aim->nowLState, LineState::ToRight);
    ASSERT_TRUE(TapWhen([&] { return aim->trVLine->Position().x; }, point.x));
    ASSERT_EQ(aim->nowLState, LineState::ToDown);
    ASSERT_TRUE(TapWhen([&] { return aim->trHLine->Position().y; }, point.y));
    ASSERT_EQ(aim->nowLState, LineState::FinAim);
    EXPECT_NEAR(aim->myPos.x, point.x, 0.06f);
    EXPECT_NEAR(aim->myPos.y, point.y, 0.06f);

    ASSERT_TRUE(RunUntil([&] { return gm->goPanBtn && gm->goPanBtn->ActiveInHierarchy(); }, 20.0));
    EXPECT_EQ(gm->bNowWin, c.win);
    EXPECT_EQ(gm->needleCon->bSky, c.sky);
    EXPECT_EQ(gm->goBtnRetry->ActiveSelf(), !c.win);

    const int right = Index(" -- SetState:ToRight");
    const int fin = Index(" ---FinAimMove");
    const int show = Index(" -- Show Acupunture");
    const int impact = Index("FInMove");
    ASSERT_GE(right, 0);
    EXPECT_LT(right, fin);
    EXPECT_LT(fin, show);
    EXPECT_LT(show, impact);
    EXPECT_EQ(Log::Contains("   Hit char_mesh"), !c.sky);
    EXPECT_EQ(Prefs::GetString("winstring").substr(0, 1), c.win ? "1" : "0");
}

INSTANTIATE_TEST_SUITE_P(Cases, AimStageTest,
                         ::testing::Values(StageCase{"InTheCircle", {0.1f, -0.1f}, {}, true, true, false},
                                           StageCase{"OnTheBodyBesideTheCircle", {0, 0}, {0.9f, -0.6f}, false, false, false},
                                           StageCase{"BesideTheBody", {0, 0}, {2.3f, -3.5f}, false, false, true}),
                         [](const ::testing::TestParamInfo<StageCase>& i) { return std::string(i.param.name); });

// The cross marks the fixed x at the top of the sweep; no badge, button or panel drawn over the
// aim may hide it, wherever along the sweep the vertical line was stopped.
class AimCrossTest : public AimStageTest {};

TEST_F(AimCrossTest, TheCrossIsVisibleWhereverTheLinesCross) {
    ASSERT_TRUE(RunUntil([&] { return aim->bMoveLine; }, 20.0));
    Tap();
    Tap();
    ASSERT_EQ(aim->nowLState, LineState::ToDown);
    ASSERT_TRUE(aim->trCross->gameObject()->ActiveInHierarchy());
    Camera* uiCam = SceneObject::Find("UI_Cam")->GetComponent<Camera>();
    constexpr float kHalfArm = 0.2f;  // the cross's arms are 0.4 long
    const float y = aim->trCross->Position().y;

    // What the canvases draw over the aim panel now.
    std::vector<std::pair<std::string, Rect>> covers;
    for (Scene* scene : SceneManager::Loaded())
        for (Transform* root : scene->Roots())
            for (UIImage* img : root->gameObject()->GetComponentsInChildren<UIImage>())
                if (img->color.a > 0.05f)
                    if (UIRect* r = img->gameObject()->GetComponent<UIRect>()) covers.emplace_back(img->gameObject()->name, r->ScreenRect());
    ASSERT_FALSE(covers.empty());

    for (float x = -kAimLimitX; x <= kAimLimitX + 1e-4f; x += 0.05f) {
        const Vec3 lo = uiCam->WorldToScreenPoint({x - kHalfArm, y - kHalfArm, 0});
        const Vec3 hi = uiCam->WorldToScreenPoint({x + kHalfArm, y + kHalfArm, 0});
        for (const auto& [name, r] : covers) {
            const bool overlaps = lo.x < r.x + r.width && hi.x > r.x && lo.y < r.y + r.height && hi.y > r.y;
            EXPECT_FALSE(overlaps) << "the cross at x = " << x << " lies under " << name;
        }
    }
}

}  // namespace
}  // namespace ps::test
