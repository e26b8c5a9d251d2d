#include "config/paths.h"

#include <cstring>

#include "common/error_codes.h"
#include "platform/files.h"
#include "platform/path_text.h"

namespace wendrel {

int32_t ReadSuffix(const char* suffix, std::string* out) {
  out->clear();
  if (suffix == nullptr) {
    return kSuccess;
  }
  // Never looks further than one byte past the longest accepted suffix.
  size_t length = strnlen(suffix, kMaxSuffixLength + 1);
  std::string_view text(suffix, length);
  // A length of 64 means "too long", whatever the real length is; 63 bytes still pass.
  if (length > kMaxSuffixLength ||
      text.find_first_of(platform::kPathSeparators) != std::string_view::npos) {
    return kInvalidArgument;
  }
  out->assign(text);
  return kSuccess;
}

std::string MakeFileName(std::string_view baseName, std::string_view suffix) {
  std::string name(baseName);
  if (!suffix.empty()) {
    name.append("_").append(suffix);
  }
  name.append(".ini");
  return name;
}

bool MakeDirectories(std::string_view path) {
  // "/a/b/c.ini" tries "/", "/a/" and "/a/b/" in turn. Keeping the separator makes the first
  // prefix of an absolute path the root, not an empty text.
  for (size_t slash = path.find_first_of(platform::kPathSeparators);
       slash != std::string_view::npos;
       slash = path.find_first_of(platform::kPathSeparators, slash + 1)) {
    std::string prefix(path.substr(0, slash + 1));
    if (platform::QueryPath(prefix) == platform::PathKind::kFolder) {
      continue;
    }
    if (!platform::CreateFolder(prefix)) {
      return false;
    }
  }
  return true;
}

bool GetSpecialFolder(int csidl, std::string* out) {
  return platform::SpecialFolder(csidl, out);
}

// "/home/u" with "w/cfg/" gives "/home/u/w/cfg/".
std::string BuildSpecialFolderPath(int csidl, std::string_view relative) {
  std::string path;
  if (!GetSpecialFolder(csidl, &path)) {
    return {};
  }
  // The built-in folders are written with "/"; the path handed out uses the
  // system's own separator throughout.
  path.push_back(platform::kPathSeparator);
  for (char c : relative) {
    path.push_back(c == '/' ? platform::kPathSeparator : c);
  }
  return path;
}

int32_t ReadCallerPath(std::string_view bytes, const PathCharsets& charsets,
                       std::string* out) {
  return platform::PathFromCaller(bytes, charsets.ansiIn, out)
             ? kSuccess
             : kInvalidArgument;
}

ResultPtr PathResult(const std::string& path, const PathCharsets& charsets,
                     int32_t& code) {
  if (path.empty()) {
    code = kPolicyPathFailed;
    return nullptr;
  }
  ResultPtr result(CopyResult(platform::PathForCaller(path, charsets.ansiOut)));
  code = result != nullptr ? kSuccess : kInternalFailure;
  return result;
}

}  // namespace wendrel
