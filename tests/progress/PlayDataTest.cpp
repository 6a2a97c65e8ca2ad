// The play progress store on the preferences store: keys, result string, wins and reset.
#include <sqlite3.h>

#include <string>

#include "flow/GameMgr.h"
#include "platform/Input.h"
#include "progress/PlayData.h"
#include "support/OtherConnection.h"
#include "support/SceneTest.h"

namespace ps {
namespace {

class PlayDataTest : public test::SceneTest {
protected:
    // A PlayData that took its stage count from a GameMgr, as in the play scene; the
    // GameMgr is then switched off so that its start-up does not drive the store.
    PlayData* Make(int stages = 5) {
        SceneManager::CreateScene("T");
        SceneObject* gmObj = SceneObject::Create("GameMgr");
        gm = gmObj->AddComponent<GameMgr>();
        gm->maxStage = stages;
        PlayData* pd = SceneObject::Create("PlayData")->AddComponent<PlayData>();
        gmObj->SetActive(false);
        return pd;
    }
    std::vector<bool> Results(PlayData* pd, int upTo) {
        std::vector<bool> r;
        for (int s = 1; s <= upTo; ++s) r.push_back(pd->GetWinResult(s));
        return r;
    }
    // The progress rows as they are in the file, values quoted as SQL: "key|kind|ival|sval; ...".
    std::string Rows() const {
        std::string out;
        sqlite3* db = Prefs::Connection();
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT key, kind, quote(ival), quote(sval) FROM prefs ORDER BY key", -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) {
            if (!out.empty()) out += "; ";
            for (int col = 0; col < 4; ++col) {
                const unsigned char* v = sqlite3_column_text(st, col);
                out += (col ? "|" : "") + std::string(v ? reinterpret_cast<const char*>(v) : "");
            }
        }
        sqlite3_finalize(st);
        return out;
    }
    GameMgr* gm = nullptr;
};

TEST_F(PlayDataTest, FirstRunStartsAtStageOneAndStoresZeros) {
    PlayData* pd = Make(5);
    EXPECT_TRUE(Logged(" Init PlayData"));
    EXPECT_EQ(pd->maxStage, 5);  // taken from GameMgr
    pd->LoadPlayerData();
    EXPECT_TRUE(Logged(" -- Load playe data --"));
    EXPECT_EQ(pd->GetLastStage(), 1);
    EXPECT_EQ(pd->GetMaxStage(), 0);
    EXPECT_EQ(Results(pd, 5), std::vector<bool>(5, false));

    pd->iNowStage = pd->iLastStage = 1;
    pd->SavePlayrData();
    EXPECT_TRUE(Logged(" --- Save player data --"));
    EXPECT_EQ(Prefs::GetInt("stage", -1), 1);
    EXPECT_EQ(Prefs::GetInt("maxstage", -1), 0);
    EXPECT_EQ(Prefs::GetString("winstring"), "00000");
}

TEST_F(PlayDataTest, StoredResultStringsReadAndSaveBackAtFullLength) {
    struct Case {
        const char* stored;
        std::vector<bool> read;
        const char* saved;
    };
    const Case cases[] = {
        {"101", {true, false, true, false, false}, "10100"},
        {"1111111", {true, true, true, true, true}, "11111"},
        {"2x1", {false, false, true, false, false}, "00100"},
        {"", {false, false, false, false, false}, "00000"},
        {" 1", {false, true, false, false, false}, "01000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        Engine::Reset();
        Prefs::DeleteAll();
        Prefs::SetString("winstring", c.stored);
        PlayData* pd = Make(5);
        pd->LoadPlayerData();
        EXPECT_EQ(Results(pd, 5), c.read);
        EXPECT_EQ(pd->winList.size(), 5u);
        pd->SavePlayrData();
        EXPECT_EQ(Prefs::GetString("winstring"), c.saved);
    }
}

TEST_F(PlayDataTest, AbsentKeysLeaveFieldsAsTheyAre) {
    PlayData* pd = Make(5);
    pd->iLastStage = 4;
    pd->iMaxStage = 3;
    pd->winList[1] = true;
    pd->LoadPlayerData();
    EXPECT_EQ(pd->iLastStage, 4);
    EXPECT_EQ(pd->iMaxStage, 3);
    EXPECT_TRUE(pd->GetWinResult(2));
}

TEST_F(PlayDataTest, AStageOnceWonStaysWon) {
    PlayData* pd = Make(5);
    pd->SetWinResult(3, true);
    EXPECT_EQ(Prefs::GetString("winstring"), "00100");
    Prefs::SetString("winstring", "sentinel");
    pd->SetWinResult(3, false);  // nothing changes, nothing is written
    EXPECT_TRUE(pd->GetWinResult(3));
    EXPECT_EQ(Prefs::GetString("winstring"), "sentinel");

    pd->SetWinResult(4, false);
    EXPECT_EQ(Prefs::GetString("winstring"), "00100");  // a loss rewrites the same string
    pd->SetWinResult(4, true);
    EXPECT_TRUE(pd->GetWinResult(4));
    EXPECT_EQ(Prefs::GetString("winstring"), "00110");
}

TEST_F(PlayDataTest, StagesOutsideTheListAreNeverIndexed) {
    PlayData* pd = Make(5);
    for (int stage : {0, -1, 6, 1000}) {
        SCOPED_TRACE(stage);
        EXPECT_FALSE(pd->GetWinResult(stage));
        Log::StartCapture();
        pd->SetWinResult(stage, true);
        EXPECT_EQ(Log::Captured().size(), 1u);
        EXPECT_NE(Log::Captured()[0].find("outside 1..5"), std::string::npos) << Log::Captured()[0];
        EXPECT_FALSE(Prefs::HasKey("winstring"));
        EXPECT_EQ(Results(pd, 5), std::vector<bool>(5, false));
    }
}

TEST_F(PlayDataTest, HighestStageOnlyRisesButAlwaysSaves) {
    PlayData* pd = Make(10);
    pd->iMaxStage = 6;
    pd->SetCheckMaxStage(4);
    EXPECT_EQ(pd->iMaxStage, 6);
    EXPECT_EQ(Prefs::GetInt("maxstage", -1), 6);
    pd->SetCheckMaxStage(8);
    EXPECT_EQ(pd->GetMaxStage(), 8);
    EXPECT_EQ(Prefs::GetString("winstring"), "0000000000");
}

TEST_F(PlayDataTest, InAPlayersGameXLeavesTheStoredProgressAlone) {
    PlayData* pd = Make(5);
    pd->iLastStage = 3;
    pd->iMaxStage = 2;
    pd->SetWinResult(2, true);
    pd->SavePlayrData();
    Step();

    Input::PressKey("X");
    Step();
    Input::ReleaseKey("X");
    Step();
    EXPECT_FALSE(Logged("Reset Play Data"));
    EXPECT_EQ(Prefs::GetInt("stage"), 3);
    EXPECT_EQ(Prefs::GetInt("maxstage"), 2);
    EXPECT_EQ(Prefs::GetString("winstring"), "01000");
}

TEST_F(PlayDataTest, ForTestersReleasingXForgetsTheStoreButNotTheFields) {
    LaunchOptions::testers = true;
    PlayData* pd = Make(5);
    pd->iLastStage = 3;
    pd->iMaxStage = 2;
    pd->SetWinResult(2, true);
    pd->SavePlayrData();
    Step();

    Input::PressKey("X");
    Step();
    EXPECT_FALSE(Logged("Reset Play Data"));  // on release, not on press
    Input::ReleaseKey("X");
    Step();
    EXPECT_EQ(LoggedCount("Reset Play Data"), 1);
    EXPECT_FALSE(Prefs::HasKey("stage"));
    EXPECT_FALSE(Prefs::HasKey("maxstage"));
    EXPECT_FALSE(Prefs::HasKey("winstring"));
    EXPECT_EQ(pd->iLastStage, 3);
    EXPECT_EQ(pd->iMaxStage, 2);

    pd->SavePlayrData();  // the next stage set-up stores the same progress again
    EXPECT_EQ(Prefs::GetInt("stage"), 3);
    EXPECT_EQ(Prefs::GetInt("maxstage"), 2);
    EXPECT_EQ(Prefs::GetString("winstring"), "01000");
}

TEST_F(PlayDataTest, SettingsSwitchesUseOneAndZero) {
    PlayData* pd = Make(5);
    Prefs::SetInt("vibe", 0);
    Prefs::SetInt("bgm", 7);
    pd->LoadSettingsData();
    EXPECT_TRUE(Logged("  --- LoadSettingsData"));
    EXPECT_FALSE(pd->bOnVibe);
    EXPECT_TRUE(pd->bOnSfx);  // absent: kept
    EXPECT_FALSE(pd->bOnBgm);  // only 1 is on
    pd->bOnSfx = false;
    pd->bOnBgm = true;
    pd->SaveSettingsData();
    EXPECT_EQ(Prefs::GetInt("vibe", -1), 0);
    EXPECT_EQ(Prefs::GetInt("sfx", -1), 0);
    EXPECT_EQ(Prefs::GetInt("bgm", -1), 1);
}

TEST_F(PlayDataTest, WithoutGameMgrTheListIsEmptyAndNothingBreaks) {
    SceneManager::CreateScene("T");
    PlayData* pd = SceneObject::Create("PlayData")->AddComponent<PlayData>();
    EXPECT_EQ(pd->maxStage, 0);
    EXPECT_TRUE(pd->winList.empty());
    pd->SetWinResult(1, true);
    EXPECT_FALSE(pd->GetWinResult(1));
    pd->SavePlayrData();
    EXPECT_EQ(Prefs::GetString("winstring", "?"), "");
}

// Another program holds the store's write lock while the game starts: the progress cannot be
// read, so the stage set-up must not save "stage 1, nothing won" over it.
TEST_F(PlayDataTest, ProgressThatCannotBeReadIsNeverSavedOver) {
    Prefs::Batch().SetInt("stage", 7).SetInt("maxstage", 6).SetString("winstring", "1111110000").Commit();
    PlayData* pd = Make(10);
    Prefs::SetBusyTimeout(50);
    {
        test::OtherConnection other(PrefsPath());
        ASSERT_TRUE(other.Exec("BEGIN EXCLUSIVE"));
        pd->LoadPlayerData();
        EXPECT_TRUE(Logged(" PlayData: the stored progress could not be read; it is not saved over until it can be"));
        EXPECT_FALSE(pd->StoreKnown());
        const int stage = pd->GetLastStage();
        pd->iNowStage = pd->iLastStage = stage;  // the flow's set-up
        pd->SavePlayrData();
        EXPECT_TRUE(Logged(" PlayData: progress not saved: the stored progress could not be read"));
        ASSERT_TRUE(other.Exec("COMMIT"));
    }
    Prefs::SetBusyTimeout(Prefs::kDefaultBusyTimeoutMs);
    pd->SavePlayrData();  // the next set-up: readable again, merged, nothing lost
    EXPECT_TRUE(pd->StoreKnown());
    EXPECT_EQ(Prefs::GetInt("stage"), 7);
    EXPECT_EQ(Prefs::GetInt("maxstage"), 6);
    EXPECT_EQ(Prefs::GetString("winstring"), "1111110000");

    // A result played since counts on top of the stored progress.
    pd->iNowStage = pd->iLastStage = 8;
    pd->RecordResult(8, true);
    EXPECT_EQ(Prefs::GetInt("stage"), 8);
    EXPECT_EQ(Prefs::GetInt("maxstage"), 8);
    EXPECT_EQ(Prefs::GetString("winstring"), "1111110100");
}

// A store someone else wrote, one row of another type. A row that means stage 7 and six wins
// still does (and is saved back in its own type); one that means nothing is left as it is and
// the rest of the progress carries on around it.
TEST_F(PlayDataTest, AStoredValueOfTheWrongTypeIsReadOrLeftAloneNeverLost) {
    struct Case {
        const char* what;
        const char* sql;  // applied to stage 7, highest 6, six wins of ten
        int resumeAt;
        const char* afterWin;  // the three rows after the set-up and a win of the resumed stage
    };
    const Case cases[] = {
        {"highest stage as text", "UPDATE prefs SET kind=1, ival=NULL, sval='6' WHERE key='maxstage'", 7,
         "maxstage|0|7|NULL; stage|0|7|NULL; winstring|1|0|'1111111000'"},
        {"stage as text", "UPDATE prefs SET kind=1, ival=NULL, sval='7' WHERE key='stage'", 7,
         "maxstage|0|7|NULL; stage|0|7|NULL; winstring|1|0|'1111111000'"},
        {"win string as an integer", "UPDATE prefs SET kind=0, ival=1111110000, sval=NULL WHERE key='winstring'", 7,
         "maxstage|0|7|NULL; stage|0|7|NULL; winstring|1|0|'1111111000'"},
        {"highest stage as a word", "UPDATE prefs SET kind=1, ival=NULL, sval='six' WHERE key='maxstage'", 7,
         "maxstage|1|NULL|'six'; stage|0|7|NULL; winstring|1|0|'1111111000'"},
        {"win string as bytes", "UPDATE prefs SET sval=CAST(sval AS BLOB) WHERE key='winstring'", 7,
         "maxstage|0|7|NULL; stage|0|7|NULL; winstring|1|0|'1111111000'"},
        {"highest stage as binary data", "UPDATE prefs SET ival=x'00ff' WHERE key='maxstage'", 7,
         "maxstage|0|X'00FF'|NULL; stage|0|7|NULL; winstring|1|0|'1111111000'"},
        {"stage with no value", "UPDATE prefs SET ival=NULL WHERE key='stage'", 1,
         "maxstage|0|6|NULL; stage|0|NULL|NULL; winstring|1|0|'1111110000'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Engine::Reset();
        Prefs::DeleteAll();
        Prefs::Batch().SetInt("stage", 7).SetInt("maxstage", 6).SetString("winstring", "1111110000").Commit();
        ASSERT_TRUE(test::OtherConnection(PrefsPath()).Exec(c.sql));
        PlayData* pd = Make(10);
        pd->LoadPlayerData();
        const int stage = pd->GetLastStage();
        EXPECT_EQ(stage, c.resumeAt);
        pd->iNowStage = pd->iLastStage = stage;  // the flow's set-up
        pd->SavePlayrData();
        pd->RecordResult(stage, true);
        EXPECT_EQ(Rows(), c.afterWin);
    }
}

// The result of one stage is one write: a failure halfway (here another program's trigger
// refusing "maxstage") leaves the old progress whole, never a new win string beside an old
// highest stage.
TEST_F(PlayDataTest, AResultIsStoredAsOneTransaction) {
    PlayData* pd = Make(10);
    Prefs::Batch().SetInt("stage", 3).SetInt("maxstage", 2).SetString("winstring", "1100000000").Commit();
    pd->LoadPlayerData();
    gm->nowStage = pd->iLastStage = 3;
    ASSERT_TRUE(test::OtherConnection(PrefsPath()).Exec(
        "CREATE TRIGGER refuse BEFORE INSERT ON prefs WHEN NEW.key = 'maxstage' BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    gm->bNowWin = true;
    gm->FinReaction();
    EXPECT_EQ(Prefs::GetString("winstring"), "1100000000");
    EXPECT_EQ(Prefs::GetInt("maxstage"), 2);
    EXPECT_EQ(Prefs::GetInt("stage"), 3);

    ASSERT_TRUE(test::OtherConnection(PrefsPath()).Exec("DROP TRIGGER refuse"));
    struct Case {
        bool win;
        const char* wins;
        int maxStage;
    };
    for (const Case& c : {Case{true, "1110000000", 3}, Case{false, "1110000000", 3}}) {
        const long long commits = Prefs::CommitCount();
        gm->bNowWin = c.win;
        gm->nowStage = 3;
        gm->FinReaction();
        EXPECT_EQ(Prefs::GetString("winstring"), c.wins);
        EXPECT_EQ(Prefs::GetInt("maxstage"), c.maxStage);
        // A win is one commit; a loss of a stage already won writes nothing.
        EXPECT_EQ(Prefs::CommitCount() - commits, c.win ? 1 : 0) << c.win;
    }
    gm->bNowWin = false;
    gm->nowStage = 5;
    const long long commits = Prefs::CommitCount();
    gm->FinReaction();
    EXPECT_EQ(Prefs::CommitCount() - commits, 0);  // a loss rewrites the same string: nothing to sync
}

}  // namespace
}  // namespace ps
