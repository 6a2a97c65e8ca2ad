/*
 * Checks how the character catalogue answers lookups by name and by index, and how its single
 * instance is registered and released. The fixture puts one manager into a fresh scene, and its
 * helpers append straight to the two public lists, so an entry's index is the order of the helper
 * calls. The tests compare the returned pointers with what they put in, and count captured log
 * lines, because an index out of range is logged while an unknown name is not.
 */
#include <gtest/gtest.h>

#include "patient/CharDataMgr.h"
#include "support/SceneTest.h"

namespace ps::test {
namespace {

class CharDataMgrTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        SceneManager::CreateScene("T");
        mgr = SceneObject::Create("CharDataMgr")->AddComponent<CharDataMgr>();
    }
    SceneObject* Template(const std::string& name) {
        SceneObject* t = SceneObject::Create(name, &mgr->transform());
        t->SetActive(false);
        mgr->charList.push_back(t);
        return t;
    }
    std::shared_ptr<const AnimatorOverrideController> Controller(const std::string& name) {
        auto c = std::make_shared<AnimatorOverrideController>();
        c->name = name;
        mgr->conList.push_back(c);
        return c;
    }
    CharDataMgr* mgr = nullptr;
};

TEST_F(CharDataMgrTest, NameLookupIsExactAndTakesTheFirstMatch) {
    SceneObject* first = Template("Kid");
    Template("Kid");
    SceneObject* grandma = Template("Grandma");
    auto con = Controller("Kid_Controller");
    Controller("Kid_Controller");

    const size_t linesBefore = Log::Captured().size();
    EXPECT_EQ(mgr->GetCharModel("Kid"), first);
    EXPECT_EQ(mgr->GetCharModel("Grandma"), grandma);
    EXPECT_EQ(mgr->GetController("Kid_Controller"), con);
    // Each near miss breaks a different shortcut: ignoring case, trimming blanks, matching a
    // prefix, or treating the empty name as a match.
    for (const char* near : {"kid", "Kid ", " Kid", "Ki", "KidX", ""}) EXPECT_EQ(mgr->GetCharModel(near), nullptr) << "'" << near << "'";
    for (const char* near : {"kid_controller", "Kid_Controller ", "Kid_", "Kid_Controller2", ""})
        EXPECT_EQ(mgr->GetController(near), nullptr) << "'" << near << "'";
    EXPECT_EQ(Log::Captured().size(), linesBefore) << "a name nobody bears is not logged here";
}

TEST_F(CharDataMgrTest, IndexLookupGuardsItsRange) {
    Template("A");
    SceneObject* last = Template("B");
    Controller("C0");
    auto lastCon = Controller("C1");

    struct Case {
        int index;
        bool hit;
    };
    for (Case c : {Case{0, true}, Case{1, true}, Case{2, false}, Case{-1, false}, Case{1000, false}}) {
        // A fresh capture for each index makes the count below belong to this case alone: a miss
        // logs once per list, hence 2.
        Log::StartCapture();
        const bool model = mgr->GetCharModel(c.index) != nullptr;
        const bool control = mgr->GetController(c.index) != nullptr;
        EXPECT_EQ(model, c.hit) << c.index;
        EXPECT_EQ(control, c.hit) << c.index;
        EXPECT_EQ(LoggedCount("   --- index over count"), c.hit ? 0 : 2) << c.index;
    }
    EXPECT_EQ(mgr->GetCharModel(1), last);
    EXPECT_EQ(mgr->GetController(1), lastCon);
    EXPECT_EQ(mgr->charList.size(), 2u) << "lookups never change the catalogue";
}

TEST_F(CharDataMgrTest, EmptyCatalogueYieldsNothing) {
    EXPECT_EQ(mgr->GetCharModel("Kid"), nullptr);
    EXPECT_EQ(mgr->GetController("Kid_Controller"), nullptr);
    EXPECT_FALSE(Logged("   --- index over count"));
    // With no entries even index 0 is out of range, so this call accounts for the single line
    // counted next.
    EXPECT_EQ(mgr->GetCharModel(0), nullptr);
    EXPECT_EQ(LoggedCount("   --- index over count"), 1);
}

TEST_F(CharDataMgrTest, SingleInstanceAndNullLine) {
    EXPECT_EQ(CharDataMgr::Instance(), mgr);
    SceneObject* second = SceneObject::Create("CharDataMgr2");
    second->AddComponent<CharDataMgr>();
    Step();
    EXPECT_EQ(CharDataMgr::Instance(), mgr) << "a newcomer leaves the registration alone";
    EXPECT_EQ(SceneObject::Find("CharDataMgr2"), nullptr) << "and destroys its own object";

    SceneObject::Destroy(mgr->gameObject());
    Step();
    // Restarted here so that the line can only come from the Instance() call that follows.
    Log::StartCapture();
    EXPECT_EQ(CharDataMgr::Instance(), nullptr);
    EXPECT_TRUE(Logged(" CharDataMgr is null"));
}

}  // namespace
}  // namespace ps::test
