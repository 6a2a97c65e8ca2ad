// `pinsmith check-stages`: every stage file is read and played headless up to the moment the
// patient's body is baked, then checked the way the game itself would judge it.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "platform/Math.h"

namespace ps {

class GameMgr;

/// Adds `pinsmith check-stages` to the program's commands (the game's registry calls it).
void RegisterCheckStagesCommand();

/// The GameMgr of the loaded play scene, or null.
GameMgr* FindGameMgr();

/// For stage tools run as commands: a preferences store of their own in the temp folder when
/// none is open, so a tool never touches the player's progress; removed again at the end.
class ToolPrefs {
public:
    explicit ToolPrefs(const std::string& tool);
    ~ToolPrefs();
    ToolPrefs(const ToolPrefs&) = delete;
    ToolPrefs& operator=(const ToolPrefs&) = delete;
    bool Ok() const { return ok_; }

private:
    std::string path_;
    bool own_ = false, ok_ = false;
};

/// What was found out about one stage file.
struct StageCheck {
    int stage = 0;              ///< from the file name; 0 when the name has no number
    std::string file;           ///< file name, "Stage_00000001.json"
    bool exists = false;        ///< false: the first missing stage number, where the game's stages end
    int played = 0;             ///< the game plays stages 1 to this (up to the first missing file)
    bool parsed = false;
    std::string problem;        ///< why it did not parse
    std::string model, controller, part;
    bool hasModel = false;      ///< the catalogue holds the model
    bool hasController = false; ///< the catalogue holds the controller
    bool hasPart = false;       ///< the patient has an active object named like the pose part
    bool baked = false;         ///< the stage played up to the body bake
    bool onBody = false;        ///< the target's centre hits the baked body (the aim's own test)
    std::string hitName;        ///< object the body test hit
    bool spotShows = false;     ///< the body test hits the body at the pose part, not in front of it
    float spotGap = 0;          ///< metres from that hit to the pose part's centre
    bool inSweep = false;       ///< the target lies within both lines' sweep limits
    Vec2 target{0.0f};          ///< the record's target position
    bool spotSeen = false;
    Vec2 spotAim{0.0f};         ///< where the pose part shows on the aim panel at the bake
    Vec3 spotWorld{0.0f};       ///< the pose part's world position at the bake

    // Framing at the bake, on the aim panel (panel units, the screen's centre at 0).
    Vec2 screenHalf{0.0f};      ///< half the screen's width and height
    float topPanelY = 0;        ///< lowest edge of the level badge and the gear
    float hintTopY = 0;         ///< top edge of the aiming hint at the bottom
    float circleRadius = 0;     ///< the red circle's radius once shrunk for this stage
    bool faceSeen = false;      ///< the patient's head was found and lies in front of the camera
    Vec2 faceMin{0.0f}, faceMax{0.0f};          ///< the face's box on the aim panel
    Vec3 faceWorldMin{0.0f}, faceWorldMax{0.0f};  ///< and in the world, at the bake

    /// What the framing gets wrong: the sore spot, the circle or the face off screen or under
    /// the top panel, the face over the hint. Empty when the close-up frames them all.
    std::vector<std::string> FramingFaults() const;

    /// The face's share of the head's height, from the chin up (the rest is brow and hair).
    static constexpr float kFaceShare = 0.6f;
    /// How near the body test's hit must be to the pose part's centre (the swollen spot's size).
    static constexpr float kSpotReach = 0.08f;

    /// False for a file after the first missing number: the game never gets to it.
    bool Reachable() const { return stage >= 1 && stage <= played; }

    bool Passed() const {
        // An empty part name means no pose data, which is valid: nothing to find or show.
        const bool poseOk = part.empty() || (hasPart && spotShows);
        return exists && Reachable() && parsed && hasModel && hasController && baked && onBody && poseOk && inSweep &&
               FramingFaults().empty();
    }
};

/// Checks every stage file under <data>/Resources/StageFile, each as the stage of its own
/// number; the first missing number is one more entry when files lie beyond it (or none
/// exist), and those files fail as unreachable. Resets the engine and loads the play scene; the
/// preferences store in use is written to.
std::vector<StageCheck> CheckAllStages();

/// One report line: "Stage_00000001.json  ok  ..." or "... FAIL ...".
std::string FormatStageCheck(const StageCheck& c);

/// The command: prints one line per stage and a summary; 0 only when every stage passes.
int RunCheckStages(const std::vector<std::string>& args);

}  // namespace ps
