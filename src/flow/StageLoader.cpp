/*
 * Turns a stage number into a checked stage record and hands it on. Reading and parsing are static
 * and touch no loader state, so GameMgr can test a stage before saving progress and then pass the
 * result to UseStageData. LoadStageData does both steps in one call. UseStageData stores the
 * record and tells either GameMgr or, in edit mode, the stage editor. The listing functions work
 * from file names alone and do not open the stages.
 */
#include "flow/StageLoader.h"

#include <cmath>
#include <filesystem>
#include <set>

#include "flow/GameMgr.h"
#include "platform/DataFile.h"
#include "platform/JsonRecord.h"
#include "platform/Log.h"
#include "platform/Resources.h"

namespace ps {

namespace {

// JSON cannot spell NaN, but an overflowing number reads as infinity: refuse it before it
// reaches a transform.
bool AllFinite(const SwDataFormat::Data4StageFile& d, std::string* problem) {
    // Returns false so that a check can report the field and fail in one statement; problem may be
    // null.
    auto bad = [&](const char* field) {
        if (problem) *problem = std::string("field '") + field + "' is not a finite number";
        return false;
    };
    auto ok2 = [](const Vec2& v) { return std::isfinite(v.x) && std::isfinite(v.y); };
    if (!ok2(d.targetPosition)) return bad("targetPosition");
    if (!IsFinite(d.zoomCamPos)) return bad("zoomCamPos");
    if (!std::isfinite(d.moveTime)) return bad("moveTime");
    // An empty list passes.
    for (const Vec2& p : d.targetList)
        if (!ok2(p)) return bad("targetList");
    const std::pair<const char*, const Vec3*> poses[] = {
        {"okPos", &d.okPos},     {"okRot", &d.okRot},     {"okScale", &d.okScale},
        {"sickPos", &d.sickPos}, {"sickRot", &d.sickRot}, {"sickScale", &d.sickScale},
        {"missPos", &d.missPos}, {"missRot", &d.missRot}, {"missScale", &d.missScale}};
    for (const auto& [name, v] : poses)
        if (!IsFinite(*v)) return bad(name);
    return true;
}

}  // namespace

// On failure out is left as it was, and problem, when given, says whether loading, parsing or the
// finite check refused the file.
bool StageLoader::ReadStageFile(int iStage, SwDataFormat::Data4StageFile& out, std::string* problem) {
    const std::string path = SwDataFormat::StageResourcePath(iStage);
    std::string why;
    const std::optional<std::string> text = Resources::LoadText(path, DataFileCap::kStage, &why);
    if (!text) {
        if (problem) *problem = why;
        return false;
    }
    return ParseStageText(*text, out, problem);
}

bool StageLoader::ParseStageText(const std::string& text, SwDataFormat::Data4StageFile& out, std::string* problem) {
    // Parsed into a fresh record, so a file that fails halfway leaves no mix of old and new fields
    // in out.
    SwDataFormat::Data4StageFile fresh;
    if (!FromJson(text, fresh, problem)) return false;
    if (!AllFinite(fresh, problem)) return false;
    out = std::move(fresh);
    return true;
}

bool StageLoader::LoadStageData(int iStage) {
    SwDataFormat::Data4StageFile record;
    std::string problem;
    const bool read = ReadStageFile(iStage, record, &problem);
    return UseStageData(iStage, read, std::move(record), problem);
}

// The result says whether the record was usable, not whether anyone was told: with no listener set
// it logs and still returns true. On failure the previous data4Stage stays.
bool StageLoader::UseStageData(int iStage, bool read, SwDataFormat::Data4StageFile record, const std::string& problem) {
    if (!read) {
        Log::Write(" --- Stage file " + SwDataFormat::StageResourcePath(iStage) + " cannot be used: " + problem);
        return false;
    }
    // Stored before the call below, because GameMgr's FinLoadStageData copies data4Stage back out
    // of this loader.
    data4Stage = std::move(record);
    if (!bEdit) {
        if (GameMgr* gm = gameMgr.Get())
            gm->FinLoadStageData(data4Stage.targetPosition);
        else
            Log::Write(" StageLoader: gameMgr is not set; stage " + std::to_string(iStage) + " read but nobody told");
    } else if (Behaviour* ed = stageEditor.Get()) {
        if (!ed->Call("FinLoadStageData")) Log::Write(" StageLoader: the stage editor has no FinLoadStageData");
    } else {
        Log::Write(" StageLoader: stageEditor is not set; stage " + std::to_string(iStage) + " read but nobody told");
    }
    return true;
}

std::map<std::string, int> StageLoader::ListStageFiles() {
    std::map<std::string, int> out;
    const std::string dir = Resources::DataFolder() + "/Resources/StageFile";
    for (const std::string& file : ListDataFiles(dir, ".json", "Resources/StageFile")) {
        // Cuts the 6 characters of "Stage_" and the 5 of ".json": "Stage_00000012.json" leaves
        // "00000012", which is stage 12.
        const std::string digits = file.rfind("Stage_", 0) == 0 ? file.substr(6, file.size() - 6 - 5) : "";
        // Nine digits at most keeps the value within a 32-bit int; a longer run could make stoi
        // throw.
        const bool number = digits.size() >= 8 && digits.size() <= 9 &&
                            digits.find_first_not_of("0123456789") == std::string::npos;
        // Files whose names do not fit stay in the list with number 0.
        out[file] = number ? std::stoi(digits) : 0;
    }
    return out;
}

int StageLoader::CountStageFiles() {
    // A set, since an eight-digit and a nine-digit name can spell the same number.
    std::set<int> numbers;
    for (const auto& [file, n] : ListStageFiles())
        if (n > 0) numbers.insert(n);
    // Counts the unbroken run from stage 1: files 1, 2 and 4 give 2, and without stage 1 the count
    // is 0.
    int count = 0;
    while (numbers.count(count + 1)) ++count;
    return count;
}

}  // namespace ps
