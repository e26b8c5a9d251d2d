// How pyx reports that a command cannot go on. Thrown inside pyx only; the
// library's C interface never sees it.
#ifndef PYX_FAILURE_H_
#define PYX_FAILURE_H_

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace pyx {

// Exit statuses of pyx.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // the library refused, or a check failed
inline constexpr int kExitUsage = 2;   // bad command line
inline constexpr int kExitLocal = 3;   // a file, terminal or helper problem

class Failure : public std::runtime_error {
 public:
  Failure(int exitStatus, std::string message,
          std::optional<int32_t> libraryCode = std::nullopt)
      : std::runtime_error(std::move(message)),
        exitStatus_(exitStatus),
        libraryCode_(libraryCode) {}
  int exitStatus() const { return exitStatus_; }
  // The library's error code when the library reported the failure.
  std::optional<int32_t> libraryCode() const { return libraryCode_; }
  // The Engine's own reason behind the library's code (UTF-8), when known.
  const std::string& detail() const { return detail_; }
  Failure& WithDetail(std::string detail) {
    detail_ = std::move(detail);
    return *this;
  }
  // The Engine's own error number behind the detail, when it gave one.
  std::optional<uint32_t> engineCode() const { return engineCode_; }
  Failure& WithEngineCode(std::optional<uint32_t> engineCode) {
    engineCode_ = engineCode;
    return *this;
  }

 private:
  int exitStatus_;
  std::optional<int32_t> libraryCode_;
  std::string detail_;
  std::optional<uint32_t> engineCode_;
};

[[noreturn]] inline void UsageError(std::string message) {
  throw Failure(kExitUsage, std::move(message));
}
[[noreturn]] inline void LocalError(std::string message) {
  throw Failure(kExitLocal, std::move(message));
}

}  // namespace pyx

#endif  // PYX_FAILURE_H_
