// Where the policy and TSA files live: a folder and suffix, a file named
// <base>.ini or <base>_<suffix>.ini, or the library's default folder.
#ifndef PYX_CONFIG_PLACE_H_
#define PYX_CONFIG_PLACE_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cli/args.h"
#include "system/temp_dir.h"

namespace pyx {

struct ConfigPlace {
  std::optional<std::string> folder;  // none: the library's default folder
  std::string suffix;
  // For a file of "-": the private folder holding standard input's copy,
  // kept while the place is in use.
  std::shared_ptr<const TempDir> stdinCopy;
};

// Splits FILE into folder and suffix for the base name `base` ("policy" or
// "tsa"); a usage Failure when the file name does not have that form, since
// the library builds the name itself.
ConfigPlace PlaceFromFile(const std::string& file, std::string_view base);

// --folder/--suffix or --file, under the option names given. A file of
// "-" is standard input, copied into a private folder as BASE.ini (the
// library reads these files only by their place), for loading.
ConfigPlace PlaceFromArgs(const Args& args, std::string_view base,
                          std::string_view fileOption,
                          std::string_view folderOption,
                          std::string_view suffixOption);

// Points the library at the place; returns the full path of the file.
std::string UsePolicyPlace(const ConfigPlace& place);
std::string UseTsaPlace(const ConfigPlace& place);

}  // namespace pyx

#endif  // PYX_CONFIG_PLACE_H_
