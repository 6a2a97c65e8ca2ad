/*
 * Lays out interface rectangles, keeps the state of controls and routes the pointer to them.
 * Rectangles are computed on each request from the parent chain and the screen size, so hit tests
 * and slider drags use the current layout. Every step tests a press against the canvases in draw
 * order, remembers the selectable it landed on, sends that one the drags and decides on release
 * whether it was clicked. The remembered press and the selection are shared by the whole process.
 */
#include "platform/UI.h"

#include <algorithm>
#include <cmath>

#include "platform/Input.h"
#include "platform/Scene.h"
#include "platform/SceneManager.h"
#include "platform/SceneObject.h"

namespace ps {

float UICanvas::ScaleFactor() const {
    if (referenceResolution.x <= 0 || referenceResolution.y <= 0) return 1.0f;
    // Match width and height equally, so portrait and landscape screens both fit.
    const float lw = std::log(static_cast<float>(Screen::width) / referenceResolution.x);
    // Averaging logarithms gives the geometric mean of the two ratios. A 1440x1280 screen against
    // a 720x1280 reference has ratios 2 and 1, so the factor is about 1.41.
    const float lh = std::log(static_cast<float>(Screen::height) / referenceResolution.y);
    return std::exp((lw + lh) * 0.5f);
}

UICanvas* UIRect::Canvas() const {
    for (const Transform* t = &transform(); t; t = t->Parent())
        if (auto* c = t->gameObject()->GetComponent<UICanvas>()) return c;
    return nullptr;
}

Rect UIRect::ScreenRect() const {
    const SceneObject* self = gameObject();
    const Transform* parentT = self->transform().Parent();
    UIRect* parentRect = parentT ? parentT->gameObject()->GetComponent<UIRect>() : nullptr;
    const UICanvas* canvas = Canvas();
    const float k = canvas ? canvas->ScaleFactor() : 1.0f;
    Rect p{0, 0, static_cast<float>(Screen::width), static_cast<float>(Screen::height)};
    // An object with its own canvas fills the screen, whatever its anchors say; this also ends the
    // recursion through the parents.
    if (self->GetComponent<UICanvas>()) return p;
    if (parentRect) p = parentRect->ScreenRect();
    // Anchors are fractions of the parent's rectangle. With a 720x1280 parent at the origin, both
    // anchors and the pivot at 0.5, a size delta of 200x100 and no offset or scaling, the pivot
    // lands on (360, 640) and the result is 260, 590, 200, 100.
    const Vec2 aMin(p.x + anchorMin.x * p.width, p.y + anchorMin.y * p.height);
    const Vec2 aMax(p.x + anchorMax.x * p.width, p.y + anchorMax.y * p.height);
    const Vec2 size = (aMax - aMin) + sizeDelta * k;
    const Vec2 pivotPos = aMin + (aMax - aMin) * pivot + anchoredPosition * k;
    const Vec3 s = self->transform().LocalScale();
    // Local scale is applied about the pivot, which stays in place. Only this object's own scale
    // is used, not its parents'.
    const Vec2 scaled(size.x * s.x, size.y * s.y);
    return Rect{pivotPos.x - pivot.x * scaled.x, pivotPos.y - pivot.y * scaled.y, scaled.x, scaled.y};
}

void UIButton::Click() {
    auto listeners = onClick;  // a listener may change the list
    for (auto& fn : listeners)
        if (fn) fn();
}

void UIToggle::SetIsOn(bool on) {
    // Setting the same state again does nothing, so listeners hear real changes only.
    if (isOn_ == on) return;
    SetIsOnWithoutNotify(on);
    // Walks a copy, as a listener may change the list; the state and the graphic are already
    // updated by then.
    auto listeners = onValueChanged;
    for (auto& fn : listeners)
        if (fn) fn(on);
}

void UIToggle::SetIsOnWithoutNotify(bool on) {
    isOn_ = on;
    if (SceneObject* g = graphic.Get()) g->SetActive(on);
}

void UISlider::SetValue(float v) { Apply(v, true); }
void UISlider::SetValueWithoutNotify(float v) { Apply(v, false); }

void UISlider::Apply(float v, bool notify) {
    if (!std::isfinite(v)) return;
    // Ordering the limits first keeps the clamp valid when minValue is above maxValue.
    v = std::clamp(v, std::min(minValue, maxValue), std::max(minValue, maxValue));
    if (wholeNumbers) v = std::round(v);
    // Compared after clamping and rounding, so a drag that ends on the same whole number notifies
    // nobody.
    const bool changed = v != value_;
    value_ = v;
    // Position along the track: 3 in a range of 0 to 10 gives 0.3. Equal limits give 0 instead of
    // a division by zero. The fill and handle are placed even when the value is unchanged.
    const float t = maxValue != minValue ? (value_ - minValue) / (maxValue - minValue) : 0.0f;
    if (UIRect* f = fillRect.Get()) {
        f->anchorMin = {0, 0};
        f->anchorMax = {t, 1};
        f->sizeDelta = {0, 0};
    }
    if (UIRect* h = handleRect.Get()) {
        h->anchorMin = {t, 0};
        h->anchorMax = {t, 1};
    }
    if (notify && changed) {
        auto listeners = onValueChanged;
        for (auto& fn : listeners)
            if (fn) fn(value_);
    }
}

void UISlider::OnPointerDrag(const Vec2& p) {
    UIRect* r = gameObject()->GetComponent<UIRect>();
    if (!r) return;
    const Rect rc = r->ScreenRect();
    if (rc.width <= 0) return;
    // A pointer at x 150 on a track from 100 to 300 gives 0.25, which is 2 in a range of 0 to 8.
    // Beyond the ends the value sticks to the limit.
    const float t = std::clamp((p.x - rc.x) / rc.width, 0.0f, 1.0f);
    SetValue(minValue + t * (maxValue - minValue));
}

namespace {
struct EventState {
    Ref<SceneObject> selected;
    Ref<UISelectable> pressed;
};
EventState& ES() {
    // Allocated once and not deleted, so the state's destructor does not run at program exit.
    static EventState* s = new EventState;
    return *s;
}

bool IsRootCanvas(SceneObject* o) {
    if (!o->GetComponent<UICanvas>()) return false;
    for (Transform* t = o->transform().Parent(); t; t = t->Parent())
        if (t->gameObject()->GetComponent<UICanvas>()) return false;
    return true;
}

// Adds parents before children and siblings in order, so later entries are drawn above earlier
// ones. ActiveSelf is enough because the caller starts from canvases active in the hierarchy and
// an inactive object ends its branch.
void CollectHits(Transform* t, const Vec2& p, std::vector<SceneObject*>& hits) {
    SceneObject* o = t->gameObject();
    if (!o->ActiveSelf() || o->IsDestroyed()) return;
    if (UIRect* r = o->GetComponent<UIRect>()) {
        const UIImage* img = o->GetComponent<UIImage>();
        // A selectable is a target even without an image, though it still needs a UIRect to be
        // tested.
        const bool target = (img && img->IsActiveAndEnabled() && img->raycastTarget) || o->GetComponent<UISelectable>();
        if (target && r->ScreenRect().Contains(p)) hits.push_back(o);
    }
    for (Transform* c : t->Children()) CollectHits(c, p, hits);
}
}  // namespace

std::vector<UICanvas*> EventSystem::CanvasesInDrawOrder() {
    std::vector<UICanvas*> withCamera, overlay;
    for (Scene* s : SceneManager::Loaded()) {
        if (s->IsBuilding()) continue;
        for (SceneObject* o : s->AllObjects()) {
            // Nested canvases are left out because CollectHits reaches them through their root;
            // listing them too would test them twice.
            if (!o->ActiveInHierarchy() || !IsRootCanvas(o)) continue;
            UICanvas* c = o->GetComponent<UICanvas>();
            if (!c->IsEnabled()) continue;
            (c->camera ? withCamera : overlay).push_back(c);
        }
    }
    // Stable sorting keeps scene and object order for ties. Lower camera depth comes first, then
    // lower sorting order.
    std::stable_sort(withCamera.begin(), withCamera.end(), [](UICanvas* a, UICanvas* b) {
        if (a->camera->depth != b->camera->depth) return a->camera->depth < b->camera->depth;
        return a->sortingOrder < b->sortingOrder;
    });
    std::stable_sort(overlay.begin(), overlay.end(), [](UICanvas* a, UICanvas* b) { return a->sortingOrder < b->sortingOrder; });
    // Overlay canvases go last, which puts them above every canvas with a camera.
    withCamera.insert(withCamera.end(), overlay.begin(), overlay.end());
    return withCamera;
}

UISelectable* EventSystem::SelectableAt(const Vec2& p) {
    std::vector<SceneObject*> hits;
    for (UICanvas* c : CanvasesInDrawOrder()) CollectHits(&c->transform(), p, hits);
    if (hits.empty()) return nullptr;
    // The last one drawn is on top; a press goes to the nearest selectable above it.
    UISelectable* s = hits.back()->GetComponentInParent<UISelectable>();
    // The topmost hit decides alone: an image with no selectable above it, or a button that is not
    // interactable, blocks whatever lies beneath.
    if (!s || !s->interactable || !s->IsActiveAndEnabled()) return nullptr;
    return s;
}

SceneObject* EventSystem::Selected() { return ES().selected.Get(); }
void EventSystem::SetSelected(SceneObject* obj) { ES().selected = Ref<SceneObject>(obj); }

void EventSystem::Step() {
    EventState& s = ES();
    const Vec2 p = Input::PointerPosition();
    if (Input::PointerPressed()) {
        UISelectable* target = SelectableAt(p);
        s.pressed = Ref<UISelectable>(target);
        if (target) {
            target->pressed = true;
            SetSelected(target->gameObject());
            target->OnPointerDown(p);
        }
    }
    // Read after the press is handled, so a press and release within one step still make a click.
    UISelectable* held = s.pressed.Get();
    if (held && Input::PointerHeld() && !Input::PointerPressed()) held->OnPointerDrag(p);
    if (Input::PointerReleased()) {
        // Cleared before the click runs, so the handler already finds no press in progress.
        s.pressed.Reset();
        if (held) {
            held->pressed = false;
            // A click needs the release to land on the selectable that took the press; sliding off
            // and letting go cancels it.
            if (held->interactable && held->IsActiveAndEnabled() && SelectableAt(p) == held) held->OnPointerClick(p);
        }
    }
}

void EventSystem::Reset() { ES() = EventState{}; }

}  // namespace ps
