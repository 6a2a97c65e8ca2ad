// The browser compiles a WebAssembly function the first time it runs, on the thread that runs it,
// and the game's start ran SQLite, the glTF reader and the XML parser for the first time in
// three of its longest tasks. The page's warm-up worker (web/warm.js) runs them first on its own
// instance of the same compiled module, and the page finds them compiled.
//
// The worker's instance has no file system and every import throws, so each part runs only
// code of the module's own on what the page hands it: no file, no log, no clock.
#include <emscripten/emscripten.h>
#include <sqlite3.h>

#include <cstring>
#include <string>

#include "feedback/XmlLoader.h"
#include "platform/Prefs.h"
#include "platform/anim/GltfImport.h"

namespace {

enum Part { kStore = 0, kModel = 1, kWords = 2 };

// SQLite seeds its journal headers from /dev/urandom, which the worker's instance cannot open:
// its default file system, with randomness from a constant. Only the worker calls this; the
// page's instance, in a memory of its own, keeps SQLite's own.
int ConstantRandomness(sqlite3_vfs*, int n, char* out) {
    std::memset(out, 0x5a, static_cast<size_t>(n));
    return n;
}

bool UseConstantRandomness() {
    static sqlite3_vfs vfs{};
    if (vfs.zName) return true;
    if (sqlite3_initialize() != SQLITE_OK) return false;
    const sqlite3_vfs* given = sqlite3_vfs_find(nullptr);
    if (!given) return false;
    vfs = *given;
    vfs.zName = "warm-up";
    vfs.xRandomness = ConstantRandomness;
    return sqlite3_vfs_register(&vfs, 1) == SQLITE_OK;
}

}  // namespace

// One part of the warm-up on `size` bytes at `bytes` (a model's .glb, a word list's XML; none
// for the store). 1 when the part did what the game does with it, 0 when it did not.
extern "C" EMSCRIPTEN_KEEPALIVE int ps_warm_up(int part, const char* bytes, int size) {
    const std::string given = bytes && size > 0 ? std::string(bytes, static_cast<size_t>(size)) : std::string();
    switch (part) {
    case kStore:
        return UseConstantRandomness() && ps::Prefs::WarmUp() ? 1 : 0;
    case kModel: {
        std::string error;
        return ps::ImportGltfFromMemory(given, "", "warm-up", &error) ? 1 : 0;
    }
    case kWords:
        return ps::XmlLoader::ParseList(given, "warm-up").empty() ? 0 : 1;
    default:
        return 0;
    }
}
