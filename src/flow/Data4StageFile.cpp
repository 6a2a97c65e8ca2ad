/*
 * Fills a stage record in groups and builds the names its file is found under. Each setter writes
 * its own group and leaves the other fields alone, so a full record takes several calls, and a
 * reused one keeps old values wherever no setter is called.
 */
#include "flow/Data4StageFile.h"

#include <cstdio>
#include <cstdlib>

namespace SwDataFormat {

void Data4StageFile::SetData(const Vec2& targetPos) { targetPosition = targetPos; }

// Leaves pathNumber as it was.
void Data4StageFile::SetData(int stage_, const Vec2& targetPos, bool sick, const Vec3& zoomPos, int ichar) {
    stage = stage_;
    targetPosition = targetPos;
    bSickMotion = sick;
    zoomCamPos = zoomPos;
}

void Data4StageFile::SetData(int stage_, int path, const Vec2& targetPos) {
    stage = stage_;
    pathNumber = path;
    targetPosition = targetPos;
}

void Data4StageFile::SetCharData(const std::string& model, const std::string& con, float time) {
    charModel = model;
    charController = con;
    moveTime = time;
}

void Data4StageFile::SetTargetData(const std::vector<Vec2>& list) { targetList = std::vector<Vec2>(list.begin(), list.end()); }

void Data4StageFile::SetOkData(const std::string& name, const Vec3& pos, const Vec3& rot, const Vec3& scale) {
    trName = name;
    okPos = pos;
    okRot = rot;
    okScale = scale;
}

void Data4StageFile::SetSickData(const Vec3& pos, const Vec3& rot, const Vec3& scale) {
    sickPos = pos;
    sickRot = rot;
    sickScale = scale;
}

void Data4StageFile::SetMissData(const Vec3& pos, const Vec3& rot, const Vec3& scale) {
    missPos = pos;
    missRot = rot;
    missScale = scale;
}

std::string StageFileName(int stage) {
    // Eight digits at least; the sign stays in front of the padding (-5 gives -00000005).
    char buf[32];
    // Widened first because the lowest int has no positive counterpart in int. The sign is printed
    // apart since %08lld counts it in the width: -5 would come out as -0000005, one digit short.
    const long long n = stage;
    std::snprintf(buf, sizeof buf, "%s%08lld", n < 0 ? "-" : "", std::llabs(n));
    return std::string("Stage_") + buf;
}

std::string StageResourcePath(int stage) { return "StageFile/" + StageFileName(stage); }

}  // namespace SwDataFormat
