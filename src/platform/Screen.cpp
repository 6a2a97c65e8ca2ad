/*
 * Works out the folders the game uses and holds one process-wide quit flag that is raised, polled
 * and lowered again through the functions here.
 */
#include "platform/Screen.h"

#include <filesystem>

#include "platform/Prefs.h"
#include "platform/Resources.h"

namespace ps {
namespace {
bool& QuitFlag() {
    static bool q = false;
    return q;
}
}  // namespace

std::string Application::PersistentDataPath() {
    const std::string db = Prefs::DefaultPath();
    const std::string dir = std::filesystem::path(db).parent_path().string();
    // The error code overload keeps a failed creation from throwing; the path is returned either
    // way.
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return dir;
}
std::string Application::DataPath() { return Resources::DataFolder(); }
void Application::Quit() { QuitFlag() = true; }
bool Application::QuitRequested() { return QuitFlag(); }
void Application::ClearQuit() { QuitFlag() = false; }

}  // namespace ps
