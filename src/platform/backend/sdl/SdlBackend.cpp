#include "platform/backend/sdl/SdlBackend.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>

#include "platform/Audio.h"
#include "platform/Haptics.h"
#include "platform/Camera.h"
#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/Log.h"
#include "platform/Mesh.h"
#include "platform/Particles.h"
#include "platform/Resources.h"
#include "platform/Scene.h"
#include "platform/SceneManager.h"
#include "platform/SceneObject.h"
#include "platform/Screen.h"
#include "platform/Time.h"
#include "platform/UI.h"
#include "platform/anim/SkinnedMeshRenderer.h"

namespace ps {

namespace {

constexpr float kLongestFrame = 0.1f;  // a stall (breakpoint, drag) must not fling the game ahead

ClearMode ClearOf(ClearFlags f) {
    switch (f) {
        case ClearFlags::Color:
            return ClearMode::Color;
        case ClearFlags::DepthOnly:
            return ClearMode::DepthOnly;
        case ClearFlags::Nothing:
            return ClearMode::Nothing;
    }
    return ClearMode::Color;
}

void AlignOf(TextAnchor a, HAlign& h, VAlign& v) {
    const int i = static_cast<int>(a);
    h = static_cast<HAlign>(i % 3);
    v = static_cast<VAlign>(i / 3);
}

bool Sees(const Camera& camera, const SceneObject& obj) {
    return obj.layer >= 0 && obj.layer < 32 && (camera.cullingMask & (1u << obj.layer)) != 0;
}

// Scenes still being built are not shown; their objects are half made.
template <class Fn>
void ForEachShownObject(Fn&& fn) {
    for (Scene* s : SceneManager::Loaded()) {
        if (s->IsBuilding() || s->IsUnloading()) continue;
        for (SceneObject* o : s->AllObjects()) {
            if (!o->IsDestroyed() && o->ActiveInHierarchy()) fn(*o);
        }
    }
}

// The world rotation of a UI element about the screen's normal, radians.
float ScreenAngle(const Transform& t) {
    const Vec3 x = t.Rotation() * Vec3{1, 0, 0};
    return std::atan2(x.y, x.x);
}

}  // namespace

SdlBackend::SdlBackend(WindowDef window) : def_(std::move(window)) {}

SdlBackend::~SdlBackend() { Shutdown(); }

bool SdlBackend::Init(const BackendOptions& options) {
    if (!OpenWindow(options)) return false;
    FinishInit();
    return true;
}

bool SdlBackend::OpenWindow(const BackendOptions& options) {
    if (initialised_) return true;
    options_ = options;
    WindowDef def = def_;
    if (options.width > 0) def.width = options.width;
    if (options.height > 0) def.height = options.height;
    if (!window_.Open(def)) return false;
    initialised_ = true;
    return true;
}

void SdlBackend::FinishInit() {
    if (!initialised_ || finished_) return;
    finished_ = true;
    if (window_.HasGl() && !renderer_.Init()) Log::Write("Window: the renderer does not start; running without drawing");
    SyncScreen();

    if (OpensAudioAtStart() && audio_.Open()) AudioSource::SetDevice(&audio_);
    if (haptics_.Open()) Haptics::SetDevice(&haptics_);
    // Sound stops while the game is in the background.
    window_.SetFocusCallbacks([this] { audio_.PauseAll(true); }, [this] { audio_.PauseAll(false); });
    lastCounter_ = SDL_GetPerformanceCounter();
}

void SdlBackend::Shutdown() {
    if (!initialised_) return;
    if (AudioSource::Device() == &audio_) AudioSource::SetDevice(nullptr);
    Haptics::SetDevice(nullptr);
    if (renderer_.IsReady()) renderer_.Shutdown();
    meshes_.clear();
    textures_.clear();
    audio_.Close();
    haptics_.Close();
    window_.Close();
    initialised_ = false;
    finished_ = false;
}

void SdlBackend::SyncScreen() {
    const IntRect a = window_.GameArea();
    if (a.width > 0 && a.height > 0 && (Screen::width != a.width || Screen::height != a.height)) {
        Screen::SetSize(a.width, a.height);
    }
}

bool SdlBackend::PollEvents() {
    if (!initialised_) return false;
    window_.PumpEvents();
    if (window_.QuitRequested()) return false;
    SyncScreen();
    // The game's "never sleep" setting (the boot scene sets it); anything else is the system's.
    window_.KeepAwake(Screen::sleepTimeout == Screen::kNeverSleep);

    const PointerState& p = window_.Pointer();
    if (p.pressed && p.released) {
        // Two edges in one frame: a quick tap, or a release then a new press.
        if (p.held) {
            Input::ReleasePointer(p.position);
            Input::PressPointer(p.position);
        } else {
            Input::PressPointer(p.position);
            Input::ReleasePointer(p.position);
        }
    } else if (p.pressed) {
        Input::PressPointer(p.position);
    } else if (p.released) {
        Input::ReleasePointer(p.position);
    } else {
        Input::SetPointer(p.position);
    }
    for (const std::string& k : window_.KeysPressed()) Input::PressKey(k);
    for (const std::string& k : window_.KeysReleased()) Input::ReleaseKey(k);
    haptics_.Update(Time::realtimeSinceStartup);
    return true;
}

float SdlBackend::FrameDelta() {
    const unsigned long long now = SDL_GetPerformanceCounter();
    const double seconds = static_cast<double>(now - lastCounter_) / static_cast<double>(SDL_GetPerformanceFrequency());
    lastCounter_ = now;
    if (options_.fixedStep) return Engine::kFixedStep;
    return std::clamp(static_cast<float>(seconds), 0.0f, kLongestFrame);
}

MeshHandle SdlBackend::MeshFor(const std::shared_ptr<Mesh>& mesh) {
    auto it = meshes_.find(mesh.get());
    if (it != meshes_.end() && it->second.mesh.lock() == mesh) {
        renderer_.UpdateMesh(it->second.handle, *mesh);  // uploads only a new version
        return it->second.handle;
    }
    // A new mesh, or a new one at a freed one's address.
    if (it != meshes_.end()) renderer_.DestroyMesh(it->second.handle);
    const MeshHandle h = renderer_.CreateDynamicMesh();
    renderer_.UpdateMesh(h, *mesh);
    meshes_[mesh.get()] = {mesh, h};
    return h;
}

MeshHandle SdlBackend::SkinnedMeshFor(const std::shared_ptr<const SkinData>& skin) {
    auto it = skins_.find(skin.get());
    if (it != skins_.end() && it->second.skin.lock() == skin) return it->second.handle;
    if (it != skins_.end()) renderer_.DestroyMesh(it->second.handle);
    // A refused skin is remembered as 0: it is drawn by the CPU from then on, not retried.
    const MeshHandle h = skin->joints.size() > 0 ? renderer_.CreateSkinnedMesh(*skin->bindMesh, skin->joints, skin->weights) : 0;
    skins_[skin.get()] = {skin, h};
    return h;
}

void SdlBackend::ForgetDeadMeshes() {
    // Both caches hold their sources weakly: a GPU mesh whose source is gone is freed.
    auto forget = [this](auto& cache, auto source) {
        for (auto it = cache.begin(); it != cache.end();) {
            if ((it->second.*source).expired()) {
                renderer_.DestroyMesh(it->second.handle);
                it = cache.erase(it);
            } else {
                ++it;
            }
        }
    };
    forget(meshes_, &CachedMesh::mesh);
    forget(skins_, &CachedSkin::skin);
}

TextureHandle SdlBackend::TextureFor(const std::string& dataPath) {
    if (dataPath.empty()) return 0;
    auto it = textures_.find(dataPath);
    if (it != textures_.end()) return it->second;
    const TextureHandle h = renderer_.LoadTexture(Resources::PathOf(dataPath));
    textures_[dataPath] = h;
    return h;
}

TextureHandle SdlBackend::TextureFor(const Sprite& sprite, Rect& uv) {
    const std::shared_ptr<const Texture2D>& tex = sprite.texture;
    if (!tex || tex->width <= 0 || tex->height <= 0) return 0;
    const float w = static_cast<float>(tex->width), h = static_cast<float>(tex->height);
    uv = Rect{sprite.rect.x / w, sprite.rect.y / h, sprite.rect.width / w, sprite.rect.height / h};
    // Pictures are few (a profile picture): a short list, pruned of the ones no longer held.
    for (auto it = pictures_.begin(); it != pictures_.end();) {
        const std::shared_ptr<const Texture2D> held = it->source.lock();
        if (held == tex) return it->handle;
        if (!held) {
            renderer_.DestroyTexture(it->handle);
            it = pictures_.erase(it);
        } else {
            ++it;
        }
    }
    if (tex->rgba.size() != static_cast<std::size_t>(tex->width) * static_cast<std::size_t>(tex->height) * 4) return 0;
    const TextureHandle made = renderer_.CreateTexture(tex->width, tex->height, tex->rgba.data(), true);
    if (made) pictures_.push_back(Picture{tex, made});
    return made;
}

void SdlBackend::DrawCamera(const Camera& camera) {
    CameraView view;
    view.view = camera.View();
    view.projection = camera.Projection();
    view.clear = ClearOf(camera.clearFlags);
    view.clearColor = camera.backgroundColor;
    view.viewport = camera.viewport;
    renderer_.BeginCamera(view);

    std::vector<Billboard> billboards;
    ForEachShownObject([&](SceneObject& o) {
        if (!Sees(camera, o)) return;
        for (MeshRenderer* mr : o.GetComponents<MeshRenderer>()) {
            if (!mr->IsEnabled()) continue;
            MeshDraw d;
            d.color = mr->color;
            d.lit = mr->lit;
            d.transparent = mr->transparent;
            if (auto* skinned = dynamic_cast<SkinnedMeshRenderer*>(mr)) {
                // The GPU poses the bind mesh, so no vertex is touched here; a skin the shader
                // cannot take (too many joints) is posed on the CPU when it is drawn.
                const std::shared_ptr<const SkinData>& skin = skinned->skin;
                if (skin && skin->bindMesh && skin->inverseBind.size() <= static_cast<size_t>(GlRenderer::kMaxJoints) &&
                    skinned->JointMatrices(joints_) && !joints_.empty()) {
                    if (const MeshHandle h = SkinnedMeshFor(skin)) {
                        d.mesh = h;
                        d.model = o.transform().LocalToWorld();
                        d.texture = TextureFor(mr->texture);
                        renderer_.DrawSkinnedMesh(d, joints_.data(), joints_.size());
                        continue;
                    }
                }
                skinned->Skin();
            }
            if (!mr->mesh) continue;
            d.mesh = MeshFor(mr->mesh);
            d.model = o.transform().LocalToWorld();
            d.texture = TextureFor(mr->texture);
            renderer_.DrawMesh(d);
        }
        for (ParticleEmitter* e : o.GetComponents<ParticleEmitter>()) {
            if (!e->IsEnabled() || e->Particles().empty()) continue;
            billboards.clear();
            for (const Particle& p : e->Particles()) billboards.push_back({p.position, p.size, e->ColorOf(p)});
            renderer_.DrawBillboards(billboards.data(), billboards.size());
        }
    });
}

void SdlBackend::DrawUiTree(const Transform& t, const UICanvas& canvas) {
    const SceneObject& o = *t.gameObject();
    if (!o.ActiveSelf() || o.IsDestroyed()) return;
    const UIRect* rect = o.GetComponent<UIRect>();
    if (rect) {
        const Rect r = rect->ScreenRect();
        if (const UIImage* img = o.GetComponent<UIImage>(); img && img->IsEnabled()) {
            UiQuad q = UiQuad::FromRect(r);
            const float angle = ScreenAngle(t);
            if (std::fabs(angle) > 1e-4f) {
                const Vec2 pivot{r.x + rect->pivot.x * r.width, r.y + rect->pivot.y * r.height};
                const float c = std::cos(angle), s = std::sin(angle);
                for (Vec2& v : q.corners) {
                    const Vec2 d = v - pivot;
                    v = pivot + Vec2{d.x * c - d.y * s, d.x * s + d.y * c};
                }
            }
            q.color = img->color;
            q.texture = img->sprite ? TextureFor(*img->sprite, q.uv) : TextureFor(img->texture);
            q.fillAmount = img->fillAmount;
            switch (img->fillMethod) {
                case FillMethod::None:
                    q.fill = ImageFill::None;
                    break;
                case FillMethod::Horizontal:
                    q.fill = ImageFill::Horizontal;
                    q.fillOrigin = FillOrigin::Left;
                    break;
                case FillMethod::Vertical:
                    q.fill = ImageFill::Vertical;
                    q.fillOrigin = FillOrigin::Bottom;
                    break;
                case FillMethod::Radial360:
                    q.fill = ImageFill::Radial360;
                    q.fillOrigin = FillOrigin::Bottom;
                    q.fillClockwise = true;
                    break;
            }
            switch (img->shape) {
                case ImageShape::Rect:
                    break;
                case ImageShape::RoundedRect:
                    q.shape = QuadShape::RoundedRect;
                    q.shapeParam = 0.25f * std::min(r.width, r.height);
                    break;
                case ImageShape::Circle:
                    q.shape = QuadShape::Circle;
                    break;
                case ImageShape::Ring:
                    q.shape = QuadShape::Ring;
                    q.shapeParam = img->ringThickness;
                    break;
            }
            renderer_.DrawUiQuad(q);
        }
        if (const UIText* txt = o.GetComponent<UIText>(); txt && txt->IsEnabled() && !txt->text.empty()) {
            const float scale = canvas.ScaleFactor() * std::fabs(t.LossyScale().y);
            TextDraw d;
            d.text = txt->text;
            d.rect = r;
            d.fontSize = txt->fontSize * scale;
            d.color = txt->color;
            AlignOf(txt->alignment, d.hAlign, d.vAlign);
            d.wrap = txt->wrap;
            d.font = txt->bold ? renderer_.SystemFont(true) : 0;
            if (txt->bestFit) d.fontSize = FitText(*txt, d, txt->minFontSize * scale);
            d.outlineColor = txt->outlineColor;
            d.outlineWidth = 2.0f * canvas.ScaleFactor();
            renderer_.DrawText(d);
        }
    }
    for (const Transform* child : t.Children()) DrawUiTree(*child, canvas);
}

float SdlBackend::FitText(const UIText& label, const TextDraw& d, float minFontSize) {
    FittedText& f = fitted_[&label];
    if (f.text != d.text || f.width != d.rect.width || f.height != d.rect.height || f.fontSize != d.fontSize ||
        f.minFontSize != minFontSize || f.fitted <= 0) {
        f = FittedText{d.text, d.rect.width, d.rect.height, d.fontSize, minFontSize, renderer_.FitTextSize(d, minFontSize)};
    }
    return f.fitted;
}

void SdlBackend::DrawCanvas(const UICanvas& canvas) { DrawUiTree(canvas.transform(), canvas); }

void SdlBackend::Render() {
    heldBack_ = renderer_.IsReady() && !WaitsForShaders() && shaderWaits_ < kShaderWaitFrames &&
                !renderer_.UiProgramsBuilt();
    if (heldBack_) {
        ++shaderWaits_;
        return;
    }
    if (renderer_.IsReady() && !renderer_.FinishPrograms())
        Log::Write("Window: the renderer does not start; running without drawing");
    if (!renderer_.IsReady()) return;
    const IntRect area = window_.GameArea();
    renderer_.BeginFrame(window_.DrawableWidth(), window_.DrawableHeight(), area,
                         Vec2{static_cast<float>(Screen::width), static_cast<float>(Screen::height)});
    const std::vector<UICanvas*> canvases = EventSystem::CanvasesInDrawOrder();
    for (Camera* camera : Camera::AllCameras()) {
        DrawCamera(*camera);
        renderer_.BeginCameraUi();
        for (UICanvas* c : canvases) {
            if (c->camera.Get() == camera) DrawCanvas(*c);
        }
    }
    // Canvases whose camera is gone fall back to the overlay, as overlay canvases do.
    renderer_.BeginOverlay();
    for (UICanvas* c : canvases) {
        if (!c->camera) DrawCanvas(*c);
    }
    renderer_.EndFrame();
    if (++framesSinceSweep_ >= 60) {
        framesSinceSweep_ = 0;
        ForgetDeadMeshes();
    }
}

Screenshot::Image SdlBackend::Capture() const {
    if (!renderer_.IsReady()) return {};
    return Screenshot::Capture(window_.GameArea());
}

bool SdlBackend::Present() {
    if (!initialised_) return false;
    if (!options_.screenshotPath.empty() && Time::realtimeSinceStartup + 1e-6 >= options_.screenshotAt) {
        if (!renderer_.IsReady()) {
            Log::Write("Screenshot: nothing is drawn here (no GL); '" + options_.screenshotPath + "' not written");
        } else if (Screenshot::Save(options_.screenshotPath, window_.GameArea())) {
            Log::Write("Screenshot written to " + options_.screenshotPath);
        }
        return false;
    }
    window_.Present();
    return true;
}

}  // namespace ps
