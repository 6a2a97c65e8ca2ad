// UI: canvases, anchored rectangles, text labels, images, buttons, toggles, sliders and the
// event system that turns pointer edges into clicks. Layout is computed here in screen
// pixels so headless runs can click buttons exactly where the window would show them.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Camera.h"
#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/Object.h"
#include "platform/Screen.h"
#include "platform/services/Sprite.h"

namespace ps {

class SceneObject;

/// Root of a UI tree. Overlay canvases draw after every camera; a canvas with a camera
/// draws in that camera's pass.
class UICanvas : public Component {
public:
    Vec2 referenceResolution{720, 1280};
    int sortingOrder = 0;
    Ref<Camera> camera;
    /// Pixels per canvas unit on the current screen.
    float ScaleFactor() const;
};

/// Anchored rectangle; sizes and offsets in canvas units.
class UIRect : public Component {
public:
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 anchoredPosition{0, 0};
    Vec2 sizeDelta{100, 100};
    /// Fits the rect to the parent's (anchors 0..1, no offsets).
    void Stretch() {
        anchorMin = {0, 0};
        anchorMax = {1, 1};
        sizeDelta = {0, 0};
        anchoredPosition = {0, 0};
    }
    /// The rectangle in screen pixels (origin bottom-left), the object's scale applied.
    Rect ScreenRect() const;
    /// The canvas this rect belongs to, or null.
    UICanvas* Canvas() const;
};

enum class TextAnchor { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight };

class UIText : public Component {
public:
    std::string text;
    float fontSize = 36;  ///< canvas units
    Color color{0.1f, 0.1f, 0.1f, 1};
    TextAnchor alignment = TextAnchor::MiddleCenter;
    bool bold = false;
    bool wrap = true;
    bool bestFit = false;      ///< shrink below fontSize (wrapping first) until the text fits the rect
    float minFontSize = 16;    ///< canvas units; the smallest size bestFit goes down to
    Color outlineColor{0, 0, 0, 0};  ///< alpha 0: no outline
};

enum class FillMethod { None, Horizontal, Vertical, Radial360 };
enum class ImageShape { Rect, RoundedRect, Circle, Ring };

class UIImage : public Component {
public:
    Color color{1, 1, 1, 1};
    std::string texture;  ///< data-folder path of a PNG; empty: a plain shape
    std::optional<Sprite> sprite;  ///< a picture made at run time; drawn instead of `texture`
    ImageShape shape = ImageShape::Rect;
    float ringThickness = 0.15f;  ///< share of the radius, for rings
    FillMethod fillMethod = FillMethod::None;
    float fillAmount = 1.0f;      ///< 0..1
    bool raycastTarget = true;
    /// Sets the alpha, keeping red, green and blue.
    void SetAlpha(float a) { color.a = a; }
};

/// Base of things the pointer can press.
class UISelectable : public Component {
public:
    bool interactable = true;
    Ref<UIImage> targetGraphic;
    /// Engine use: the pointer pressed, dragged or was released on it.
    virtual void OnPointerDown(const Vec2& pos) {}
    virtual void OnPointerDrag(const Vec2& pos) {}
    virtual void OnPointerClick(const Vec2& pos) {}
    bool pressed = false;  ///< held down by the pointer right now
};

class UIButton : public UISelectable {
public:
    std::vector<std::function<void()>> onClick;
    void AddListener(std::function<void()> fn) { onClick.push_back(std::move(fn)); }
    /// Runs the listeners as a click would.
    void Click();
    void OnPointerClick(const Vec2&) override { Click(); }
};

class UIToggle : public UISelectable {
public:
    std::vector<std::function<void(bool)>> onValueChanged;
    Ref<SceneObject> graphic;  ///< shown while on
    bool IsOn() const { return isOn_; }
    /// Changes the state; listeners run when it changed.
    void SetIsOn(bool on);
    void SetIsOnWithoutNotify(bool on);
    void OnPointerClick(const Vec2&) override { SetIsOn(!isOn_); }

private:
    bool isOn_ = false;
};

class UISlider : public UISelectable {
public:
    float minValue = 0, maxValue = 1;
    bool wholeNumbers = false;
    std::vector<std::function<void(float)>> onValueChanged;
    Ref<UIRect> fillRect;    ///< stretched to the value
    Ref<UIRect> handleRect;  ///< placed at the value
    float Value() const { return value_; }
    void SetValue(float v);
    void SetValueWithoutNotify(float v);
    void OnPointerDown(const Vec2& p) override { OnPointerDrag(p); }
    void OnPointerDrag(const Vec2& p) override;

private:
    void Apply(float v, bool notify);
    float value_ = 0;
};

class EventSystem {
public:
    /// The selected UI element (last one pressed), or null.
    static SceneObject* Selected();
    static void SetSelected(SceneObject* obj);
    /// Topmost UI element under a screen point that takes the pointer, or null.
    static UISelectable* SelectableAt(const Vec2& screen);
    /// Engine use: turns this frame's pointer edges into presses, drags and clicks.
    static void Step();
    /// Canvases in draw order and, for each, its elements in hierarchy order (renderer use).
    static std::vector<UICanvas*> CanvasesInDrawOrder();
    static void Reset();
};

}  // namespace ps
