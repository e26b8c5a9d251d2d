/*
 * Checks the names of files that the Engine opens or creates itself, and gives standard input a
 * name it can open. EngineInputFile either spools standard input into a temporary folder it owns
 * or tests that the named file can be read; its path() is then what to hand on. CheckOutputFile
 * does the matching tests for a file still to be written.
 */
#include "data/engine_file.h"

#include <errno.h>
#include <string.h>

#include <filesystem>

#include "base/unique_fd.h"
#include "cli/failure.h"
#include "cli/output.h"
#include "data/output_file.h"
#include "system/system_files.h"
#include "text/euckr.h"
#include "text/text_codec.h"

namespace pyx {
using wendrel::base::UniqueFd;

void CopyStandardInput(const std::string& path) {
  OutputFile out(path);
  char buf[65536];
  while (true) {
    const long n = ReadSome(0, buf, sizeof buf);
    if (n == 0) {
      break;
    }
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      LocalError("cannot read standard input: " + std::string(strerror(errno)));
    }
    out.Write(std::string_view(buf, static_cast<std::size_t>(n)));
  }
  // A read error throws before this point, so a partial copy does not appear under `path`.
  out.Commit();
  // Has to follow Commit, since only then does `path` name the new file.
  MakePrivate(path);
}

void CheckFileName(const std::string& path, const std::string& option) {
  std::size_t bad = 0;
  if (!Utf8ToEucKr(path, bad)) {
    UsageError(option + ": the file name " + ValidUtf8(path) +
               " cannot be passed to the library: byte " + std::to_string(bad) +
               " is not UTF-8 or names a character EUC-KR lacks; rename "
               "the file or give it on standard input with " +
               option + " -");
  }
}

void CheckOutputFile(const std::string& path, const std::string& option) {
  CheckFileName(path, option);
  namespace fs = std::filesystem;
  // Going through u8string has the bytes read as UTF-8 on every platform, not in the system's
  // narrow encoding.
  const fs::path p(std::u8string(path.begin(), path.end()));
  std::error_code ec;
  if (fs::is_directory(p, ec)) {
    LocalError("cannot create " + path + ": it is a folder");
  }
  // A bare name such as "sig.der" has no parent path and stands for the current folder.
  const fs::path folder = p.has_parent_path() ? p.parent_path() : fs::path(".");
  if (!fs::is_directory(folder, ec)) {
    const std::u8string name = folder.u8string();
    LocalError("cannot create " + path + ": there is no folder " +
               ValidUtf8(std::string(name.begin(), name.end())));
  }
}

EngineInputFile::EngineInputFile(const std::string& path,
                                 const std::string& option) {
  if (path == "-") {
    // The folder is a member, so the copy lasts as long as this object; path() must not be used
    // after it.
    scratch_.emplace("pyx-in");
    path_ = *scratch_ / "input";
    CopyStandardInput(path_);
    return;
  }
  CheckFileName(path, option);
  // Opened only to prove that the file can be read; the descriptor closes when the constructor
  // ends.
  UniqueFd fd(OpenForReading(path));
  if (fd.get() < 0) {
    LocalError("cannot read " + path + ": " + strerror(errno));
  }
  std::error_code ec;
  const std::filesystem::path p(std::u8string(path.begin(), path.end()));
  // On POSIX systems a folder can be opened for reading, so the open above does not rule one out.
  if (std::filesystem::is_directory(p, ec)) {
    LocalError("cannot read " + path + ": it is a folder");
  }
  path_ = path;
}

}  // namespace pyx
