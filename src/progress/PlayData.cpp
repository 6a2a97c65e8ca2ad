#include "progress/PlayData.h"

#include "flow/GameMgr.h"
#include "platform/Input.h"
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

void PlayData::LoadPlayerData() {
    Log::Write(" -- Load playe data --");
    if (Prefs::HasKey(kStage)) iLastStage = Prefs::GetInt(kStage);
    if (Prefs::HasKey(kMaxStage)) iMaxStage = Prefs::GetInt(kMaxStage);
    if (Prefs::HasKey(kWinString)) {
        winString = Prefs::GetString(kWinString);
        WinStringToList();
    }
}

void PlayData::SavePlayrData() {
    Log::Write(" --- Save player data --");
    Prefs::SetInt(kStage, iLastStage);
    Prefs::SetInt(kMaxStage, iMaxStage);
    WinStringFromList();
    Prefs::SetString(kWinString, winString);
}

int PlayData::GetLastStage() {
    iLastStage = Prefs::HasKey(kStage) ? Prefs::GetInt(kStage) : 1;
    return iLastStage;
}

int PlayData::GetMaxStage() {
    if (Prefs::HasKey(kMaxStage)) iMaxStage = Prefs::GetInt(kMaxStage);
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
    SavePlayrData();
}

void PlayData::SetWinResult(int stage, bool win) {
    if (winList.empty()) InitWinString();
    if (stage < 1 || static_cast<size_t>(stage) > winList.size()) {
        Log::Write(" PlayData: stage " + std::to_string(stage) + " is outside 1.." + std::to_string(winList.size()) +
                   "; result not recorded");
        return;
    }
    if (winList[stage - 1]) return;
    winList[stage - 1] = win;
    WinStringFromList();
    Prefs::SetString(kWinString, winString);
}

bool PlayData::GetWinResult(int stage) const {
    if (stage < 1 || static_cast<size_t>(stage) > winList.size()) return false;
    return winList[stage - 1];
}

void PlayData::LoadSettingsData() {
    Log::Write("  --- LoadSettingsData");
    if (Prefs::HasKey(kOnVibe)) bOnVibe = Prefs::GetInt(kOnVibe) == 1;
    if (Prefs::HasKey(kOnSfx)) bOnSfx = Prefs::GetInt(kOnSfx) == 1;
    if (Prefs::HasKey(kOnBgm)) bOnBgm = Prefs::GetInt(kOnBgm) == 1;
}

void PlayData::SaveSettingsData() {
    Log::Write("  -- SaveSettingsData");
    Prefs::SetInt(kOnVibe, bOnVibe ? 1 : 0);
    Prefs::SetInt(kOnSfx, bOnSfx ? 1 : 0);
    Prefs::SetInt(kOnBgm, bOnBgm ? 1 : 0);
}

void PlayData::ResetData() {
    Log::Write("Reset Play Data");
    Prefs::DeleteKey(kStage);
    Prefs::DeleteKey(kMaxStage);
    Prefs::DeleteKey(kWinString);
    LoadPlayerData();
}

void PlayData::OnFrame() {
    if (Input::KeyReleased("X")) ResetData();
}

}  // namespace ps
