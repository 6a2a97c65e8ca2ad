/*
 * Carries the game's calls over to functions on the page's Module.pinsmith object, and the page's
 * answers back. The EM_JS functions do the crossing: each looks the object up anew and tests for
 * the function it needs, so a missing one gives a neutral result (0, zero insets or nothing done)
 * and not an exception. The ps::page functions below wrap them in C++ types and keep no state of
 * their own.
 */
#include "platform/backend/web/WebPage.h"

#include <emscripten/emscripten.h>

// Module.pinsmith is the page's side, set up by web/index.html before the module starts.
EM_JS(int, ps_page_fit, (int* w, int* h), {
    const p = Module.pinsmith;
    if (!p || !p.fitSize) return 0;
    const s = p.fitSize();
    HEAP32[w >> 2] = s.width;
    HEAP32[h >> 2] = s.height;
    return s.width > 0 && s.height > 0 ? 1 : 0;
});

// The order left, bottom, right, top must match the fields of Insets, which SafeInsets fills by
// position.
EM_JS(void, ps_page_insets, (float* out), {
    const p = Module.pinsmith;
    const i = p && p.safeInsets ? p.safeInsets() : {left : 0, bottom : 0, right : 0, top : 0};
    HEAPF32[(out >> 2) + 0] = i.left;
    HEAPF32[(out >> 2) + 1] = i.bottom;
    HEAPF32[(out >> 2) + 2] = i.right;
    HEAPF32[(out >> 2) + 3] = i.top;
});

// Copies the numbers into a plain JavaScript array, so the page may keep it after the vector is
// gone. With n = 0 the page still gets the call, with an empty array.
EM_JS(void, ps_page_vibrate, (const int* ms, int n), {
    const p = Module.pinsmith;
    if (p && p.vibrate) p.vibrate(Array.from(HEAP32.subarray(ms >> 2, (ms >> 2) + n)));
});

EM_JS(void, ps_page_frame, (double t), {
    const p = Module.pinsmith;
    if (p && p.frameShown) p.frameShown(t);
});

// The name must match a property of the page's object exactly; a misspelt one is silently ignored.
// The function is called detached from that object, so it cannot use `this` to reach it.
EM_JS(void, ps_page_text, (const char* name, const char* text), {
    const p = Module.pinsmith;
    const f = p && p[UTF8ToString(name)];
    if (f) f(UTF8ToString(text));
});

// As ps_page_text, for calls whose argument is a number.
EM_JS(void, ps_page_call, (const char* name, int arg), {
    const p = Module.pinsmith;
    const f = p && p[UTF8ToString(name)];
    if (f) f(arg);
});

EM_JS(int, ps_page_pending, (const char* path), {
    const p = Module.pinsmith;
    return p && p.pending && p.pending(UTF8ToString(path)) ? 1 : 0;
});

EM_JS(double, ps_page_loader_seconds, (), {
    const p = Module.pinsmith;
    return p && p.loaderSeconds ? p.loaderSeconds() : 0;
});

EM_JS(int, ps_page_gestured, (), {
    const p = Module.pinsmith;
    return p && p.gestured && p.gestured() ? 1 : 0;
});

namespace ps::page {

// The outputs stay untouched when the page offers no fitSize, but are overwritten when it reports
// an empty size, so use them only after true.
bool FitSize(int& width, int& height) { return ps_page_fit(&width, &height) != 0; }

Insets SafeInsets() {
    float v[4] = {0, 0, 0, 0};
    ps_page_insets(v);
    return {v[0], v[1], v[2], v[3]};
}

void Vibrate(const std::vector<int>& onOffMs) { ps_page_vibrate(onOffMs.data(), static_cast<int>(onOffMs.size())); }

// The page's function is handed a 0 it has no need of, because ps_page_call passes one argument in
// every case.
void SyncFiles() { ps_page_call("syncFiles", 0); }

void FrameShown(double gameSeconds) { ps_page_frame(gameSeconds); }

void Ended(int code) { ps_page_call("ended", code); }

bool Pending(const std::string& fullPath) { return ps_page_pending(fullPath.c_str()) != 0; }

bool Gestured() { return ps_page_gestured() != 0; }

double LoaderSeconds() { return ps_page_loader_seconds(); }

void Waiting(bool waiting) { ps_page_call("waiting", waiting ? 1 : 0); }

void Settled() { ps_page_call("settled", 0); }

void SceneShown(const std::string& name) { ps_page_text("sceneShown", name.c_str()); }

void KeepAwake(bool on) { ps_page_call("keepAwake", on ? 1 : 0); }

}  // namespace ps::page
