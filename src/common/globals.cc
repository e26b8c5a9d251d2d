#include "common/globals.h"

namespace wendrel {
namespace {

// Constant-initialised: no constructor runs at load time.
constinit GlobalObjects gObjects;

// Built when process attach records the folder; destroyed at unload.
std::string& Folder() {
  static std::string folder;
  return folder;
}

}  // namespace

GlobalObjects& Globals() { return gObjects; }

const std::string& DllFolder() { return Folder(); }

void SetDllFolder(std::string folder) { Folder() = std::move(folder); }

}  // namespace wendrel
