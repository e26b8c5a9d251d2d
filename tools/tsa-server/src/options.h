// Command line of tsa-server.
#ifndef TSA_SERVER_OPTIONS_H_
#define TSA_SERVER_OPTIONS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tsa {

// How the responder answers: correctly, or with one deliberate fault for
// clients to catch.
enum class Mode { kGood, kBadNonce, kBadImprint, kBadSignature, kReject };

struct Options {
  std::string host = "127.0.0.1";
  uint16_t port = 0;
  std::string stateDir;      // time-stamping on POST when set
  std::string serveDir;      // static files on GET when set
  std::string user;          // Basic authentication required when set
  std::string passwordFile;  // the password: the file's first line
  Mode mode = Mode::kGood;
  bool help = false;
};

std::optional<Mode> ParseMode(std::string_view text);

// Nullopt with `error` set when the arguments are not a usable command line.
std::optional<Options> ParseOptions(const std::vector<std::string>& args,
                                    std::string* error);

extern const char kUsage[];

}  // namespace tsa

#endif  // TSA_SERVER_OPTIONS_H_
