// A file the Engine opens by its name (sign-file, verify-file). pyx checks
// it first, so that a missing file or a name the library cannot pass on is
// told as such rather than as a failed signature; "-" is standard input,
// copied into a private temporary file the Engine can open.
#ifndef PYX_ENGINE_FILE_H_
#define PYX_ENGINE_FILE_H_

#include <optional>
#include <string>

#include "system/temp_dir.h"

namespace pyx {

// A usage Failure when the library could not pass `path` to the Engine:
// it takes UTF-8 names that convert to EUC-KR (CP949) exactly.
void CheckFileName(const std::string& path, const std::string& option);

// A file the Engine writes (sign-file --out): its name must pass to the
// library and its folder exist; a local Failure ("cannot create") when not.
void CheckOutputFile(const std::string& path, const std::string& option);

// Copies standard input into a new private file at `path`, in pieces.
void CopyStandardInput(const std::string& path);

class EngineInputFile {
 public:
  // `option` names the option in messages ("--in"). A local Failure when
  // the file cannot be read; a usage Failure for a name the library cannot
  // take.
  EngineInputFile(const std::string& path, const std::string& option);
  const std::string& path() const { return path_; }

 private:
  std::optional<TempDir> scratch_;
  std::string path_;
};

}  // namespace pyx

#endif  // PYX_ENGINE_FILE_H_
