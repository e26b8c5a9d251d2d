/*
 * Turns the command line into an Options value or an error text. ParseOptions reads the arguments
 * as name and value pairs, hands --listen to ParseListen and --mode to ParseMode, and then checks
 * the combination as a whole. Those last checks come after the loop because options may be given
 * in any order.
 */
#include "options.h"

#include <algorithm>

#include "socket_io.h"

namespace tsa {

const char kUsage[] =
    "usage: tsa-server [--listen ADDRESS:PORT] [--state-dir DIR]\n"
    "                  [--user NAME --password-file FILE]\n"
    "                  [--mode "
    "good|bad-nonce|bad-imprint|bad-signature|reject]\n"
    "                  [--serve-dir DIR]\n"
    "At least one of --state-dir (time-stamps on POST) and --serve-dir (files "
    "on GET).\n";

namespace {

bool ParseListen(std::string_view text, Options* options) {
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos || colon == 0) {
    return false;
  }
  const std::string host(text.substr(0, colon));
  const std::string_view port = text.substr(colon + 1);
  // Five digits at most keep std::stol in range; 99999 can still get through and is stopped by the
  // next test.
  if (!IsIpv4Address(host) || port.empty() || port.size() > 5 ||
      !std::all_of(port.begin(), port.end(),
                   [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  const long number = std::stol(std::string(port));
  if (number > 65535) {
    return false;
  }
  // Written only once both parts have passed, so a refused text leaves `options` unchanged.
  options->host = host;
  options->port = static_cast<uint16_t>(number);
  return true;
}

}  // namespace

// Names must match exactly; nullopt lets the caller word the error.
std::optional<Mode> ParseMode(std::string_view text) {
  if (text == "good") {
    return Mode::kGood;
  }
  if (text == "bad-nonce") {
    return Mode::kBadNonce;
  }
  if (text == "bad-imprint") {
    return Mode::kBadImprint;
  }
  if (text == "bad-signature") {
    return Mode::kBadSignature;
  }
  if (text == "reject") {
    return Mode::kReject;
  }
  return std::nullopt;
}

std::optional<Options> ParseOptions(const std::vector<std::string>& args,
                                    std::string* error) {
  Options options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Returns at once and skips the checks below, so --help works without any directory. It counts
    // only where a name is expected: in "--user --help" it is the user's name.
    if (arg == "--help" || arg == "-h") {
      options.help = true;
      return options;
    }
    // Must come before the value is read, as the last argument has none after it. A word without
    // dashes is reported as unknown, not as lacking a value.
    if (i + 1 >= args.size()) {
      *error = arg.rfind("--", 0) == 0 ? arg + " needs a value"
                                       : "unknown argument " + arg;
      return std::nullopt;
    }
    // Steps over the value, so the loop's own increment lands on the next name. A repeated option
    // replaces the earlier value.
    const std::string& value = args[++i];
    if (arg == "--listen") {
      if (!ParseListen(value, &options)) {
        *error =
            "--listen wants an IPv4 address and a port, such as 127.0.0.1:0";
        return std::nullopt;
      }
    } else if (arg == "--state-dir") {
      options.stateDir = value;
    } else if (arg == "--serve-dir") {
      options.serveDir = value;
    } else if (arg == "--user") {
      options.user = value;
    } else if (arg == "--password-file") {
      options.passwordFile = value;
    } else if (arg == "--mode") {
      const std::optional<Mode> mode = ParseMode(value);
      if (!mode) {
        *error = "unknown mode " + value;
        return std::nullopt;
      }
      options.mode = *mode;
    } else {
      *error = "unknown argument " + arg;
      return std::nullopt;
    }
  }
  if (options.stateDir.empty() && options.serveDir.empty()) {
    *error = "give --state-dir, --serve-dir or both";
    return std::nullopt;
  }
  // The two tests differ exactly when one option is given without the other.
  if (options.user.empty() != options.passwordFile.empty()) {
    *error = "--user and --password-file go together";
    return std::nullopt;
  }
  // Basic credentials join name and password with ':', so name "a:b" with password "c" would look
  // the same as "a" with "b:c".
  if (!options.user.empty() && options.user.find(':') != std::string::npos) {
    *error = "a Basic user name cannot hold ':'";
    return std::nullopt;
  }
  return options;
}

}  // namespace tsa
