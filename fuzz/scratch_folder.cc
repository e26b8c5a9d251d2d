#include "scratch_folder.h"

#include <stdlib.h>

#include <cstdio>
#include <filesystem>

namespace wendrel::fuzz {
namespace {

std::string MakeFolder() {
  std::error_code error;
  std::string base =
      std::filesystem::is_directory("/dev/shm", error) ? "/dev/shm" : "/tmp";
  std::string pattern = base + "/wendrel-fuzz-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    std::fprintf(stderr, "cannot make a scratch folder under %s\n",
                 base.c_str());
    std::abort();
  }
  return pattern;
}

void RemoveFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(ScratchFolder(), ignored);
}

}  // namespace

const std::string& ScratchFolder() {
  // Never destroyed: the exit handler that removes the folder needs it and
  // runs after the destructors of statics made before it was registered.
  static const std::string* folder = [] {
    auto* made = new std::string(MakeFolder());
    std::atexit(&RemoveFolder);
    return made;
  }();
  return *folder;
}

void EmptyScratchFolder() {
  std::error_code ignored;
  for (const auto& entry :
       std::filesystem::directory_iterator(ScratchFolder(), ignored)) {
    std::filesystem::remove_all(entry.path(), ignored);
  }
}

}  // namespace wendrel::fuzz
