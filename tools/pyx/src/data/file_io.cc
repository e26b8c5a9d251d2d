/*
 * Reads input data and key material, and writes result files. Material files pass through
 * OpenSizedMaterialFile, which settles kind and size before a byte is read, while ordinary data
 * goes through ReadFd without a cap by default. Standard input can be consumed only once, so
 * ReadMaterialFile remembers that it was taken and InputPath refuses options that would claim it
 * twice. Failures are thrown with the file's name in the message.
 */
#include "data/file_io.h"

#include <errno.h>
#include <string.h>

#include <optional>

#include "base/input_file.h"
#include "base/unique_fd.h"
#include "base/wipe.h"
#include "cli/failure.h"
#include "cli/output.h"
#include "data/output_file.h"
#include "system/system_files.h"

namespace pyx {
namespace {

using wendrel::base::FileError;
using wendrel::base::InputFile;
using wendrel::base::UniqueFd;

// The open material file, its size checked; a local Failure otherwise.
InputFile OpenSizedMaterialFile(const std::string& path) {
  const std::optional<wendrel::base::NativePath> native = NativePathOf(path);
  if (!native) {
    LocalError("cannot read " + path + ": the name is not UTF-8");
  }
  InputFile file = InputFile::Open(*native, InputFile::Accept::kRegularFile,
                                   kMaxMaterialFile);
  if (!file) {
    LocalError("cannot read " + path + ": " + FileErrorText(file.error()));
  }
  return file;
}

}  // namespace

std::string ReadMaterialFile(const std::string& path) {
  if (path == "-") {
    // One file at most comes from standard input: a second would read
    // nothing and pass as an empty file.
    static bool taken = false;
    if (taken) {
      UsageError(
          "standard input can carry only one of the certificate and key "
          "files");
    }
    // Set before the read, so even a read that fails uses up standard input for the rest of the
    // process.
    taken = true;
    return ReadFd(0, "standard input", kMaxMaterialFile);
  }
  InputFile file = OpenSizedMaterialFile(path);
  std::string out;
  // Key files are secrets: no reallocation leaves a copy behind.
  out.reserve(static_cast<std::size_t>(file.size()) + 1);
  char buf[16384];
  // The size may grow after the check: no more than the cap is read.
  while (true) {
    const long n = file.Read(buf, sizeof buf);
    if (n == 0) {
      wendrel::base::WipeBytes(buf, sizeof buf);
      return out;
    }
    if (n < 0) {
      // LocalError throws, so both the buffer and the part already read are wiped first.
      wendrel::base::WipeBytes(buf, sizeof buf);
      wendrel::base::WipeBytes(out.data(), out.size());
      LocalError("cannot read " + path + ": " + FileErrorText(file.error()));
    }
    out.append(buf, static_cast<std::size_t>(n));
  }
}

// "-" has no special meaning here, unlike in ReadMaterialFile: it is opened as a file of that
// name.
UniqueFd OpenMaterialFile(const std::string& path) {
  return UniqueFd(DescriptorOf(OpenSizedMaterialFile(path)));
}

std::string MaterialFileProblem(const std::string& path) {
  try {
    // The returned descriptor is dropped at once, as only the checks made while opening matter. A
    // Failure becomes the returned text; other exceptions pass through.
    OpenMaterialFile(path);
  } catch (const Failure& f) {
    return f.what();
  }
  return {};
}

std::string ReadFd(int fd, const std::string& what, std::size_t max) {
  std::string out;
  char buf[65536];
  while (true) {
    const long n = ReadSome(fd, buf, sizeof buf);
    if (n == 0) {
      return out;
    }
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      LocalError("cannot read " + what + ": " + strerror(errno));
    }
    // out.size() never exceeds `max`, so the subtraction cannot wrap, while a sum could when `max`
    // is npos. With a cap of 1048576, exactly that many bytes pass and one more is refused.
    if (static_cast<std::size_t>(n) > max - out.size()) {
      wendrel::base::WipeBytes(out.data(), out.size());
      LocalError("cannot read " + what + ": more than " + std::to_string(max) +
                 " bytes");
    }
    out.append(buf, static_cast<std::size_t>(n));
  }
}

std::string ReadFile(const std::string& path) {
  if (path == "-") {
    return ReadFd(0, "standard input");
  }
  UniqueFd fd(OpenForReading(path));
  if (fd.get() < 0) {
    LocalError("cannot open " + path + ": " + strerror(errno));
  }
  return ReadFd(fd.get(), path);
}

void WriteFile(const std::string& path, std::string_view bytes) {
  if (path == "-") {
    WriteOutput(bytes);
    return;
  }
  OutputFile file(path);
  file.Write(bytes);
  // The step that puts a new file in place; without it OutputFile's destructor would discard the
  // bytes.
  file.Commit();
}

std::string InputPath(const Args& args) {
  const std::string path = args.Get("in").value_or("-");
  // "-" is also the default, so the clash is found when --in is simply left out. An option that
  // was not given compares unequal and does not count.
  if (path == "-" &&
      (args.Get("password-fd") == "0" || args.Get("key-fd") == "0" ||
       args.Get("password-file") == "-" || args.Get("key-file") == "-" ||
       args.Get("cert") == "-" || args.Get("key") == "-" ||
       args.Get("km-cert") == "-" || args.Get("km-key") == "-")) {
    UsageError(
        "standard input cannot carry both the data and the password or key; "
        "give the data with --text or --in");
  }
  return path;
}

std::string ReadInput(const Args& args) {
  const std::optional<std::string> text = args.Get("text");
  if (text && args.Has("in")) {
    UsageError("give the data with --text or with --in, not both");
  }
  // Tests presence, not content: --text "" is empty data and does not fall back to standard input.
  // InputPath is not reached with --text, which leaves standard input free for a password or key.
  if (text) {
    return *text;
  }
  return ReadFile(InputPath(args));
}

}  // namespace pyx
