// The player's progress in the preferences store: the stage last played, the highest stage
// won and, per stage, whether it was ever won.
#pragma once
#include <string>
#include <vector>

#include "platform/Behaviour.h"
#include "platform/Prefs.h"
#include "platform/SingleInstance.h"

namespace ps {

class PlayData : public Behaviour, public SingleInstance<PlayData> {
public:
    static constexpr const char* kNullLine = " PlayData is null";

    const std::string kStage = "stage";
    const std::string kMaxStage = "maxstage";
    const std::string kWinString = "winstring";
    const std::string kOnVibe = "vibe";
    const std::string kOnSfx = "sfx";
    const std::string kOnBgm = "bgm";

    int maxStage = 0;            ///< number of stages; 0 takes GameMgr's at creation
    int iNowStage = 0;           ///< the current stage, set by the flow at every set-up
    int iLastStage = 0;          ///< the stage last played ("stage")
    int iMaxStage = 0;           ///< the highest stage won, 0 when none ("maxstage")
    std::vector<bool> winList;   ///< entry i: stage i + 1 was won
    std::string winString;       ///< text form of winList ("winstring")
    bool bOnVibe = true;         ///< vibration switch
    bool bOnSfx = true;          ///< sound-effect switch
    bool bOnBgm = true;          ///< music switch

    /// Reads the stored progress from one snapshot. When the store cannot be read the fields
    /// stay as they are and nothing is saved over the store until a later read succeeds.
    void LoadPlayerData();
    /// Writes "stage", "maxstage" and "winstring" in one transaction.
    void SavePlayrData();
    /// One stage's result, SetWinResult then (on a win) SetCheckMaxStage, as one transaction:
    /// a crash leaves either the old progress or the new, never a mix.
    void RecordResult(int stage, bool win);
    /// True while the stored progress is known (read, or written by this run).
    bool StoreKnown() const { return !storeUnread_; }
    /// The stored stage, 1 when none is stored; also sets iLastStage.
    int GetLastStage();
    /// The stored highest stage won when stored (and sets iMaxStage), else iMaxStage.
    int GetMaxStage();
    /// Raises the highest stage won to `stage` if that is higher, then saves. A stage outside
    /// 1..maxStage (the result list) logs one line and changes nothing.
    void SetCheckMaxStage(int stage);
    /// Records one result; a stage once won stays won. Stages outside 1..maxStage are
    /// logged and not recorded.
    void SetWinResult(int stage, bool win);
    /// False for stages outside 1..entries.
    bool GetWinResult(int stage) const;
    void LoadSettingsData();
    void SaveSettingsData();
    /// Tester's aid: forgets the stored progress (the fields stay as they are).
    void ResetData();

    void OnCreate() override;
    void OnFrame() override;

private:
    enum Keys : unsigned { kKeyStage = 1, kKeyMaxStage = 2, kKeyWinString = 4, kKeyAll = 7 };
    /// Writes the given keys from the fields (deferred while a result is being recorded).
    void Store(unsigned keys);
    /// After a failed read: reads the store again and merges it into the fields.
    bool Reconcile();
    template <class Take>
    void ReadProgress(const PrefsValues& got, Take take);
    void TakeMaxStageFromGameMgr();
    void InitWinString();
    void WinStringToList();
    void WinStringFromList();

    bool storeUnread_ = false;   ///< a read of the progress failed; never save over it
    bool recording_ = false;     ///< inside RecordResult: writes are gathered
    unsigned pendingKeys_ = 0;   ///< keys gathered while recording
    unsigned unreadable_ = 0;    ///< keys stored with the wrong type: left as they are
    int resultsThisRun_ = 0;
};

}  // namespace ps
