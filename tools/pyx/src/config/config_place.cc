/*
 * Turns command-line options or a file name into a folder and suffix, then points the library at
 * that place. PlaceFromArgs makes the ConfigPlace, through PlaceFromFile when a file is named, and
 * the Use functions pass it on. The caller keeps the ConfigPlace until the file has been read,
 * since it may own the folder.
 */
#include "config/config_place.h"

#include "cli/failure.h"
#include "data/engine_file.h"
#include "library/library.h"

namespace pyx {

ConfigPlace PlaceFromFile(const std::string& file, std::string_view base) {
  const std::size_t slash = file.rfind('/');
  // The slash stays, so "/tsa.ini" gives "/" and not an empty folder; a bare name means the
  // current folder.
  const std::string folder =
      slash == std::string::npos ? "." : file.substr(0, slash + 1);
  const std::string name =
      slash == std::string::npos ? file : file.substr(slash + 1);
  const std::string plain = std::string(base) + ".ini";
  const std::string prefix = std::string(base) + "_";
  ConfigPlace place;
  place.folder = folder;
  if (name == plain) {
    return place;
  }
  // The size test demands a suffix of at least one character: "tsa_test.ini" gives "test", while
  // "tsa_.ini" is refused.
  if (name.size() > prefix.size() + 4 && name.rfind(prefix, 0) == 0 &&
      name.compare(name.size() - 4, 4, ".ini") == 0) {
    place.suffix = name.substr(prefix.size(), name.size() - prefix.size() - 4);
    return place;
  }
  UsageError("the file must be named " + plain + " or " + prefix +
             "SUFFIX.ini: " + file);
}

ConfigPlace PlaceFromArgs(const Args& args, std::string_view base,
                          std::string_view fileOption,
                          std::string_view folderOption,
                          std::string_view suffixOption) {
  const std::optional<std::string> file = args.Get(fileOption);
  if (file) {
    if (args.Has(folderOption) || args.Has(suffixOption)) {
      UsageError("--" + std::string(fileOption) + " names the file already");
    }
    if (*file == "-") {
      auto copy = std::make_shared<TempDir>("pyx-" + std::string(base));
      CopyStandardInput(*copy / (std::string(base) + ".ini"));
      ConfigPlace place;
      place.folder = copy->path();
      // Copies of the place share this folder, which lasts as long as one of them does.
      place.stdinCopy = std::move(copy);
      return place;
    }
    return PlaceFromFile(*file, base);
  }
  ConfigPlace place;
  // Without the folder option this stays unset, which selects the library's default folder.
  place.folder = args.Get(folderOption);
  place.suffix = args.Get(suffixOption).value_or("");
  return place;
}

std::string UsePolicyPlace(const ConfigPlace& place) {
  LibText path(place.folder
                   ? SetPolicyPath(place.folder->c_str(), place.suffix.c_str())
                   : SetPolicyDefaultPath(0, place.suffix.c_str()));
  if (!path) {
    ThrowLastError("cannot place the policy file");
  }
  return Str(path);
}

std::string UseTsaPlace(const ConfigPlace& place) {
  LibText path(place.folder
                   ? SetTSAPath(place.folder->c_str(), place.suffix.c_str())
                   : SetTSADefaultPath(0, place.suffix.c_str()));
  if (!path) {
    ThrowLastError("cannot place the TSA file");
  }
  return Str(path);
}

}  // namespace pyx
