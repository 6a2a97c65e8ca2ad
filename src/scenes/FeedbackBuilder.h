// Builds the play scene's feedback: managers, word lists, effects, captions and the
// settings button with its panel.
#pragma once

namespace ps {

class Scene;
class SceneObject;
class UIText;
class UIImage;
class FxMgr;
class SoundMgr;
class MusicMgr;
class WordsDataMgr;
class XmlLoader;
class SettingsData;
class SettingsMgr;

/// What BuildFeedback made, for the scene builder to wire into other behaviours.
struct FeedbackParts {
    FxMgr* fxMgr = nullptr;
    SoundMgr* soundMgr = nullptr;
    MusicMgr* musicMgr = nullptr;
    WordsDataMgr* wordsData = nullptr;
    XmlLoader* xmlLoader = nullptr;
    SettingsData* settingsData = nullptr;
    SettingsMgr* settingsMgr = nullptr;  ///< the aim reads its bOpened
    SceneObject* goUserProfile = nullptr;  ///< the settings panel's profile row, for the social glue
    UIText* txtUserName = nullptr;
    UIImage* imgUserPic = nullptr;
};

/// The settings store and the sound-effect manager with its click, as roots of `scene`: the
/// part of the feedback that scenes with buttons but no play (the stage editor) need.
FeedbackParts BuildSoundSwitch(Scene& scene);

/// Creates the feedback objects as roots of `scene` (call from the scene's builder).
FeedbackParts BuildFeedback(Scene& scene);

}  // namespace ps
