// A player whose game cannot save is told so on screen, with the reason; the writes that
// failed are tried again at the next save, and the notice goes once one goes through.
#include <sqlite3.h>

#include <string>

#include "progress/PlayData.h"
#include "progress/SaveNotice.h"
#include "progress/SettingsData.h"
#include "support/FaultyDisk.h"
#include "support/SceneTest.h"

namespace ps {
namespace {

class SaveNoticeTest : public test::SceneTest {
protected:
    SaveNotice* Mgr() const {
        SceneObject* o = SceneObject::Find("SaveNoticeMgr");
        return o ? o->GetComponent<SaveNotice>() : nullptr;
    }
    SceneObject* Notice() const { return Mgr() ? Mgr()->goNotice.Get() : nullptr; }
    std::string NoticeText() const {
        UIText* text = Mgr() ? Mgr()->txtNotice.Get() : nullptr;
        return text ? text->text : "(no text)";
    }
    int CountLines(const std::string& part) const {
        int n = 0;
        for (const std::string& l : Log::Captured()) n += l.find(part) != std::string::npos;
        return n;
    }
};

TEST_F(SaveNoticeTest, ASaveThatFailsIsShownWithItsReasonRetriedAtTheNextSaveAndCleared) {
    struct Case {
        const char* what;
        int diskFault;           // the disk refuses writes with this code (SQLITE_OK: it does not)
        bool readOnly;           // the store's file refuses writes
        const char* notice;
    };
    const Case cases[] = {
        {"full disk", SQLITE_FULL, false, "Cannot save: the disk is full. Progress is not being kept."},
        {"failing disk", SQLITE_IOERR_WRITE, false, "Cannot save: the disk reported an error. Progress is not being kept."},
        {"read-only file", SQLITE_OK, true, "Cannot save: the preferences file is read-only. Progress is not being kept."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Engine::Reset();
        Prefs::Close();
        std::remove(PrefsPath().c_str());
        test::FaultyDisk disk;
        ASSERT_TRUE(Prefs::Open(PrefsPath()));
        Log::StartCapture();
        ASSERT_NE(SceneManager::LoadScene("GamePlay"), nullptr);
        ASSERT_TRUE(RunUntil([] { return Prefs::GetInt("stage", 0) == 1; }, 10));
        ASSERT_NE(Notice(), nullptr);
        EXPECT_FALSE(Notice()->ActiveSelf());

        disk.Fail(c.diskFault);
        if (c.readOnly) sqlite3_exec(Prefs::Connection(), "PRAGMA query_only=1", nullptr, nullptr, nullptr);
        PlayData* pd = PlayData::Instance();
        SettingsData* settings = SettingsData::Instance();
        ASSERT_TRUE(pd && settings);
        pd->iLastStage = 3;
        pd->SavePlayrData();
        settings->bOnSound = false;
        settings->SaveSettings();
        Step();
        EXPECT_TRUE(Notice()->ActiveSelf());
        EXPECT_EQ(NoticeText(), c.notice);
        EXPECT_EQ(CountLines("Preferences store: cannot save: "), 1);
        // Not tried on every frame: a failing disk is not hammered.
        const int refused = disk.Refused();
        RunFor(1.0);
        EXPECT_EQ(disk.Refused(), refused);
        EXPECT_TRUE(Notice()->ActiveSelf());

        disk.Fail(SQLITE_OK);
        if (c.readOnly) sqlite3_exec(Prefs::Connection(), "PRAGMA query_only=0", nullptr, nullptr, nullptr);
        Step();
        EXPECT_TRUE(Notice()->ActiveSelf()) << "until a save goes through";
        pd->iLastStage = 4;
        pd->SavePlayrData();
        Step();
        EXPECT_FALSE(Notice()->ActiveSelf());
        EXPECT_EQ(CountLines("Preferences store: saving works again; progress is kept"), 1);
        // What failed went in with the save that went through: nothing is lost.
        PrefsValues stored;
        ASSERT_EQ(Prefs::ReadStoredKeys({"stage", "sound"}, stored), PrefsRead::Found);
        EXPECT_EQ(stored["stage"].i, 4);
        EXPECT_EQ(stored["sound"].i, 0);
        EXPECT_TRUE(Prefs::AllKept());
        Engine::Reset();
        Prefs::Close();
    }
    ASSERT_TRUE(Prefs::Open(PrefsPath()));
}

}  // namespace
}  // namespace ps
