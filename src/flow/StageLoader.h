// Turns a stage number into a stage record and tells whoever asked: the flow controller in
// play, the stage editor in its own scene.
#pragma once
#include <map>
#include <string>

#include "flow/Data4StageFile.h"
#include "platform/Behaviour.h"
#include "platform/Object.h"

namespace ps {

class GameMgr;

class StageLoader : public Behaviour {
public:
    Ref<GameMgr> gameMgr;        ///< told in play (bEdit false)
    Ref<Behaviour> stageEditor;  ///< told in the editor scene (bEdit true), by its "FinLoadStageData"
    bool bEdit = false;          ///< true in the stage editor scene
    SwDataFormat::Data4StageFile data4Stage;  ///< record of the latest good load

    /// Reads stage `iStage`, keeps the record and tells the listener, all within the call.
    /// A missing or unreadable file logs one line, keeps the previous record, tells nobody
    /// and returns false.
    bool LoadStageData(int iStage);
    /// LoadStageData for a file already read: `read` is ReadStageFile's answer for `iStage`,
    /// `record` and `problem` what it gave.
    bool UseStageData(int iStage, bool read, SwDataFormat::Data4StageFile record, const std::string& problem);

    /// Reads and checks one stage file; false with `problem` set when it cannot be used.
    static bool ReadStageFile(int iStage, SwDataFormat::Data4StageFile& out, std::string* problem);
    /// The same checks on the text of a stage file.
    static bool ParseStageText(const std::string& text, SwDataFormat::Data4StageFile& out, std::string* problem);

    /// The stage files under <data>/Resources/StageFile by file name, with the stage number
    /// of the name ("Stage_<8 or 9 digits>.json"); 0 for a name that carries none.
    static std::map<std::string, int> ListStageFiles();
    /// The number of stages the game plays: files numbered from 1 up to the first gap.
    static int CountStageFiles();
};

}  // namespace ps
