#include "common/globals.h"

namespace wendrel {
namespace {

// Both are constant-initialised: no constructor runs at load time.
constinit GlobalObjects gObjects;
constinit std::string gDllFolder;

}  // namespace

GlobalObjects& Globals() { return gObjects; }

const std::string& DllFolder() { return gDllFolder; }

void SetDllFolder(std::string folder) { gDllFolder = std::move(folder); }

}  // namespace wendrel
