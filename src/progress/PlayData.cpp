/*
 * Holds the progress in plain fields and mirrors it to the preferences store. Loading takes one
 * snapshot of the three progress keys and fills the fields from it; saving goes through Store,
 * which gathers writes while a result is being recorded, merges with a store that could not be
 * read before, and skips keys stored with the wrong type. winList is the working form of the wins,
 * and winString is rebuilt from it just before a write. The list gets its length from maxStage, so
 * that number must be set before results are loaded or recorded.
 */
#include "progress/PlayData.h"

#include <algorithm>

#include "flow/GameMgr.h"
#include "platform/Input.h"
#include "platform/LaunchOptions.h"
#include "platform/Log.h"
#include "platform/Prefs.h"
#include "platform/SceneObject.h"

namespace ps {

void PlayData::OnCreate() {
    if (!RegisterSingle(this)) return;
    Log::Write(" Init PlayData");
    if (maxStage == 0) TakeMaxStageFromGameMgr();
    InitWinString();
}

void PlayData::TakeMaxStageFromGameMgr() {
    SceneObject* o = SceneObject::Find("GameMgr");
    GameMgr* gm = o ? o->GetComponent<GameMgr>() : nullptr;
    if (!gm) {
        Log::Write(" PlayData: no GameMgr to take the number of stages from");
        return;
    }
    maxStage = gm->maxStage;
}

// Starts every stage as not won: maxStage 3 gives "000" and three false entries. A negative count
// becomes 0, which leaves both forms empty.
void PlayData::InitWinString() {
    winList.clear();
    if (maxStage == 0) TakeMaxStageFromGameMgr();
    if (maxStage < 0) {
        Log::Write(" PlayData: number of stages " + std::to_string(maxStage) + " is negative; no results kept");
        maxStage = 0;
    }
    winString.clear();
    for (int i = 0; i < maxStage; ++i) {
        winString += '0';
        winList.push_back(false);
    }
}

// The list ends up with exactly maxStage entries whatever the text's length: with maxStage 5,
// "101" gives won, not won, won and two more not won; characters past maxStage are ignored.
void PlayData::WinStringToList() {
    winList.clear();
    for (int i = 0; i < maxStage; ++i)
        winList.push_back(static_cast<size_t>(i) < winString.size() && winString[i] == '1');
}

void PlayData::WinStringFromList() {
    winString.clear();
    for (int i = 0; i < maxStage; ++i) {
        const bool won = static_cast<size_t>(i) < winList.size() && winList[i];
        winString += won ? '1' : '0';
    }
}

// Takes the three progress keys out of a snapshot: `take` runs for each one that reads, and a
// key stored with the wrong type (logged by the store) is marked never to be saved over.
template <class Take>
void PlayData::ReadProgress(const PrefsValues& got, Take take) {
    // An absent key is neither taken nor marked, so its field keeps its value; a key that is in
    // the snapshot but does not read as Found is the one marked.
    int n = 0;
    std::string s;
    if (Prefs::IntIn(got, kStage, n) == PrefsRead::Found) take(kKeyStage, n, s);
    else if (got.count(kStage)) unreadable_ |= kKeyStage;
    if (Prefs::IntIn(got, kMaxStage, n) == PrefsRead::Found) take(kKeyMaxStage, n, s);
    else if (got.count(kMaxStage)) unreadable_ |= kKeyMaxStage;
    if (Prefs::TextIn(got, kWinString, s, "01") == PrefsRead::Found) take(kKeyWinString, 0, s);
    else if (got.count(kWinString)) unreadable_ |= kKeyWinString;
}

void PlayData::LoadPlayerData() {
    Log::Write(" -- Load playe data --");
    PrefsValues got;
    if (Prefs::ReadKeys({kStage, kMaxStage, kWinString}, got) == PrefsRead::Failed) {
        // Logs only on the first of several failed loads in a row.
        if (!storeUnread_)
            Log::Write(" PlayData: the stored progress could not be read; it is not saved over until it can be");
        storeUnread_ = true;
        return;
    }
    storeUnread_ = false;
    // Marks are found afresh by each full load, so a key that reads properly by now can be saved
    // again.
    unreadable_ = 0;
    ReadProgress(got, [this](unsigned key, int n, const std::string& s) {
        if (key == kKeyStage) iLastStage = n;
        if (key == kKeyMaxStage) iMaxStage = n;
        if (key == kKeyWinString) {
            winString = s;
            WinStringToList();
        }
    });
}

// On failure storeUnread_ stays set, so the next Store tries the merge again.
bool PlayData::Reconcile() {
    PrefsValues got;
    if (Prefs::ReadKeys({kStage, kMaxStage, kWinString}, got) == PrefsRead::Failed) return false;
    // Progress only grows: keep the higher stage won and every win either side knows of. The
    // stored resume point stands until this run has played a stage to its result.
    ReadProgress(got, [this](unsigned key, int n, const std::string& stored) {
        // For example, 4 here and 7 stored give 7; wins 0100 here and 1000 stored give 1100.
        if (key == kKeyMaxStage) iMaxStage = std::max(iMaxStage, n);
        if (key == kKeyWinString)
            for (size_t i = 0; i < winList.size() && i < stored.size(); ++i)
                if (stored[i] == '1') winList[i] = true;
        // RecordResult counts its result before anything is stored, so a merge set off by the
        // first result already keeps this run's iLastStage.
        if (key == kKeyStage && resultsThisRun_ == 0) iLastStage = n;
    });
    storeUnread_ = false;
    Log::Write(" PlayData: the stored progress is readable again and was merged in");
    return true;
}

void PlayData::Store(unsigned keys) {
    if (recording_) {
        pendingKeys_ |= keys;
        return;
    }
    // The merge has to come before the mask below, because it can mark further keys as unreadable.
    if (storeUnread_ && !Reconcile()) {
        Log::Write(" PlayData: progress not saved: the stored progress could not be read");
        return;
    }
    // A value this run could not make sense of stays as it is in the file.
    keys &= ~unreadable_;
    // For example, keys 7 with unreadable_ 2 leaves 5: the stage and the wins are written, the
    // highest stage is not.
    if (!keys) return;
    WinStringFromList();
    Prefs::Batch batch;
    if (keys & kKeyStage) batch.SetInt(kStage, iLastStage);
    if (keys & kKeyMaxStage) batch.SetInt(kMaxStage, iMaxStage);
    if (keys & kKeyWinString) batch.SetString(kWinString, winString);
    batch.Commit();
}

void PlayData::SavePlayrData() {
    Log::Write(" --- Save player data --");
    Store(kKeyAll);
}

// The two setters call Store as usual, but while recording_ is set it only collects key bits. A
// win within range collects all three keys (7), a loss on a stage not yet won only the win string
// (4), and a loss on a stage already won nothing, so no write follows.
void PlayData::RecordResult(int stage, bool win) {
    ++resultsThisRun_;
    recording_ = true;
    pendingKeys_ = 0;
    SetWinResult(stage, win);
    if (win) SetCheckMaxStage(stage);
    // Must be cleared before the Store below, which would otherwise collect the keys again instead
    // of writing them.
    recording_ = false;
    if (pendingKeys_) Store(pendingKeys_);
    pendingKeys_ = 0;
}

int PlayData::GetLastStage() {
    PrefsValues got;
    int stored = 0;
    // Only one key is read here, so a success does not clear storeUnread_; that is left to a full
    // load or merge.
    if (Prefs::ReadKeys({kStage}, got) == PrefsRead::Failed) {
        storeUnread_ = true;
        if (iLastStage < 1) iLastStage = 1;
        return iLastStage;
    }
    switch (Prefs::IntIn(got, kStage, stored)) {
        case PrefsRead::Found: iLastStage = stored; break;
        case PrefsRead::Absent: iLastStage = 1; break;
        case PrefsRead::Failed:
            // The wrongly typed value stays in the store, and the caller gets the stage in memory,
            // at least 1.
            unreadable_ |= kKeyStage;
            if (iLastStage < 1) iLastStage = 1;
            break;
    }
    return iLastStage;
}

int PlayData::GetMaxStage() {
    int stored = 0;
    if (Prefs::TryGetInt(kMaxStage, stored) == PrefsRead::Found) iMaxStage = stored;
    return iMaxStage;
}

void PlayData::SetCheckMaxStage(int stage) {
    // A stage the result list does not hold (played through --stage beyond a gap) is no
    // progress: the highest stage won must stay one the game can reach.
    if (stage < 1 || stage > maxStage) {
        Log::Write(" PlayData: stage " + std::to_string(stage) + " is outside 1.." + std::to_string(maxStage) +
                   "; the highest stage won stays " + std::to_string(iMaxStage));
        return;
    }
    if (iMaxStage < stage) iMaxStage = stage;
    // Saves even when the highest stage did not rise, so that iLastStage is written too. Inside
    // RecordResult this only adds the keys to the pending ones.
    SavePlayrData();
}

void PlayData::SetWinResult(int stage, bool win) {
    // Covers a result that arrives before the list was sized.
    if (winList.empty()) InitWinString();
    if (stage < 1 || static_cast<size_t>(stage) > winList.size()) {
        Log::Write(" PlayData: stage " + std::to_string(stage) + " is outside 1.." + std::to_string(winList.size()) +
                   "; result not recorded");
        return;
    }
    // A won stage is left alone, so a later loss neither clears it nor causes a write.
    if (winList[stage - 1]) return;
    winList[stage - 1] = win;
    Store(kKeyWinString);
}

bool PlayData::GetWinResult(int stage) const {
    if (stage < 1 || static_cast<size_t>(stage) > winList.size()) return false;
    return winList[stage - 1];
}

void PlayData::LoadSettingsData() {
    Log::Write("  --- LoadSettingsData");
    // A switch that is missing or cannot be read keeps its current value; a stored number other
    // than 1 turns it off.
    int v = 0;
    if (Prefs::TryGetInt(kOnVibe, v) == PrefsRead::Found) bOnVibe = v == 1;
    if (Prefs::TryGetInt(kOnSfx, v) == PrefsRead::Found) bOnSfx = v == 1;
    if (Prefs::TryGetInt(kOnBgm, v) == PrefsRead::Found) bOnBgm = v == 1;
}

void PlayData::SaveSettingsData() {
    Log::Write("  -- SaveSettingsData");
    Prefs::Batch().SetInt(kOnVibe, bOnVibe ? 1 : 0).SetInt(kOnSfx, bOnSfx ? 1 : 0).SetInt(kOnBgm, bOnBgm ? 1 : 0).Commit();
}

void PlayData::ResetData() {
    Log::Write("Reset Play Data");
    Prefs::Batch().Delete(kStage).Delete(kMaxStage).Delete(kWinString).Commit();
    // With the keys deleted the reload finds no values to take, but it resets the marks that kept
    // wrongly typed keys from being saved.
    LoadPlayerData();
}

void PlayData::OnFrame() {
    // Clearing progress with one key is a testers' aid only.
    if (LaunchOptions::testers && Input::KeyReleased("X")) ResetData();
}

}  // namespace ps
