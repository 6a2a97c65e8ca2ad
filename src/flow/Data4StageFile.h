// The stage record: which patient, where the target sits, where the close-up camera goes
// and the three poses of one body part. One JSON file per stage under StageFile/.
#pragma once
#include <string>
#include <vector>

#include "platform/Math.h"

namespace SwDataFormat {

using ps::Vec2;
using ps::Vec3;

/// A plain record; every field takes part in the JSON text, in this order.
class Data4StageFile {
public:
    int stage = 0;                 ///< stage number the file was written for (not read by the game)
    int pathNumber = 0;            ///< path number; only SetData(stage, path, targetPos) sets it
    Vec2 targetPosition{0, 0};     ///< target centre, world units of the UI camera
    bool bSickMotion = false;      ///< the patient moves with the sick-motion layer
    Vec3 zoomCamPos{0, 0, 0};      ///< close-up camera position; all zero: the scene's own
    std::string charModel;         ///< catalogue name of the patient model
    std::string charController;    ///< catalogue name of its animation controller
    float moveTime = 0;            ///< entry-walk seconds, carried through unchanged
    std::vector<Vec2> targetList;  ///< further targets; nothing reads them
    std::string trName;            ///< pose part inside the model; empty: no pose data
    Vec3 okPos{0, 0, 0};           ///< good pose, local position
    Vec3 okRot{0, 0, 0};           ///< good pose, local Euler degrees
    Vec3 okScale{0, 0, 0};         ///< good pose, local scale
    Vec3 sickPos{0, 0, 0};         ///< sick pose, local position
    Vec3 sickRot{0, 0, 0};         ///< sick pose, local Euler degrees
    Vec3 sickScale{0, 0, 0};       ///< sick pose, local scale
    Vec3 missPos{0, 0, 0};         ///< miss pose, local position
    Vec3 missRot{0, 0, 0};         ///< miss pose, local Euler degrees
    Vec3 missScale{0, 0, 0};       ///< miss pose, local scale

    void SetData(const Vec2& targetPos);
    /// `ichar` is accepted for the editor's sake and not recorded.
    void SetData(int stage, const Vec2& targetPos, bool sick, const Vec3& zoomPos, int ichar);
    void SetData(int stage, int path, const Vec2& targetPos);
    void SetCharData(const std::string& model, const std::string& con, float time);
    /// Keeps its own copy of the points.
    void SetTargetData(const std::vector<Vec2>& list);
    void SetOkData(const std::string& name, const Vec3& pos, const Vec3& rot, const Vec3& scale);
    void SetSickData(const Vec3& pos, const Vec3& rot, const Vec3& scale);
    void SetMissData(const Vec3& pos, const Vec3& rot, const Vec3& scale);

    bool operator==(const Data4StageFile&) const = default;

    /// The JSON keys, in file order (used by ps::ToJson / ps::FromJson).
    template <class V>
    void Fields(V& v) {
        v("stage", stage);
        v("pathNumber", pathNumber);
        v("targetPosition", targetPosition);
        v("bSickMotion", bSickMotion);
        v("zoomCamPos", zoomCamPos);
        v("charModel", charModel);
        v("charController", charController);
        v("moveTime", moveTime);
        v("targetList", targetList);
        v("trName", trName);
        v("okPos", okPos);
        v("okRot", okRot);
        v("okScale", okScale);
        v("sickPos", sickPos);
        v("sickRot", sickRot);
        v("sickScale", sickScale);
        v("missPos", missPos);
        v("missRot", missRot);
        v("missScale", missScale);
    }
};

/// The highest stage number a stage file, the editor and `--stage` take.
constexpr int kMaxStageNumber = 100000000;

/// "Stage_" and the stage number in at least eight digits: 7 gives "Stage_00000007".
std::string StageFileName(int stage);
/// The text resource of a stage: "StageFile/Stage_00000007".
std::string StageResourcePath(int stage);

}  // namespace SwDataFormat
