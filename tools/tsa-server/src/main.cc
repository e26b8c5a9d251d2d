// tsa-server: a time-stamp authority and static file server on a loopback
// port, for tests and demonstrations. See README.md for the command line.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "base/wipe.h"
#include "http_server.h"
#include "options.h"
#include "responder.h"
#include "static_files.h"
#include "stop_signals.h"
#include "tsa_state.h"

namespace {

// The password is the file's first line, without its line end.
bool ReadPassword(const std::string& path, std::string* password,
                  std::string* error) {
  // Opened as binary so that a Windows line end arrives the same way on every system; the '\r' is
  // removed below.
  std::ifstream in(path, std::ios::binary);
  if (!in || !std::getline(in, *password)) {
    *error = "cannot read the password file " + path;
    return false;
  }
  if (!password->empty() && password->back() == '\r') {
    password->pop_back();
  }
  return true;
}

// Makes text sent by a client fit for one log line: at most 200 bytes, with anything outside
// visible ASCII shown as '?'. A space is replaced as well, because spaces separate the fields of
// the line: "a b" becomes "a?b".
std::string Printable(std::string_view text) {
  std::string out;
  for (char c : text.substr(0, 200)) {
    out.push_back(c > 0x20 && c < 0x7f ? c : '?');
  }
  return out;
}

tsa::HttpResponse Status(int status) {
  tsa::HttpResponse response;
  response.status = status;
  response.contentType = "text/plain";
  response.body = std::to_string(status) + "\n";
  return response;
}

bool IsTimeStampQuery(const tsa::HttpRequest& request) {
  const std::optional<std::string_view> type = request.Header("Content-Type");
  // Parameters after ';' are ignored. Without a ';' find returns npos, and substr then takes the
  // whole value.
  return type &&
         type->substr(0, type->find(';')) == "application/timestamp-query";
}

// Everything that can fail at startup runs before the "listening" line, so a program that waits
// for this line knows the server is ready.
int Run(const tsa::Options& options) {
  std::string error;
  std::string password;
  if (!options.user.empty() &&
      !ReadPassword(options.passwordFile, &password, &error)) {
    std::fprintf(stderr, "tsa-server: %s\n", error.c_str());
    return 1;
  }
  // Stays at its defaults without a state directory. The handler answers POST with 405 in that
  // case and does not reach the responder.
  tsa::TsaIdentity identity;
  if (!options.stateDir.empty() &&
      !tsa::LoadOrCreateIdentity(options.stateDir, &identity, &error)) {
    std::fprintf(stderr, "tsa-server: %s\n", error.c_str());
    return 1;
  }
  int stopFd = -1;
  // Installed before the port opens, so the stop descriptor exists by the time a client can
  // connect.
  if (!tsa::InstallStopSignals(&stopFd, &error)) {
    std::fprintf(stderr, "tsa-server: %s\n", error.c_str());
    return 1;
  }
  std::optional<tsa::Listener> listener =
      tsa::Listener::Open(options.host, options.port, &error);
  if (!listener) {
    std::fprintf(stderr, "tsa-server: %s\n", error.c_str());
    return 1;
  }
  const tsa::Responder responder(identity, options.mode);

  // Captures by reference, which holds because Serve runs inside this function and returns before
  // the captured locals go away.
  auto handler = [&](const tsa::HttpRequest& request) -> tsa::HttpResponse {
    // Checked ahead of the method, so a request without valid credentials gets 401 whatever it
    // asks for.
    if (!options.user.empty() &&
        !BasicAuthMatches(request, options.user, password)) {
      tsa::HttpResponse denied = Status(401);
      denied.headers.emplace_back("WWW-Authenticate",
                                  "Basic realm=\"tsa-server\"");
      return denied;
    }
    if (request.method == "POST") {
      if (options.stateDir.empty()) {
        return Status(405);
      }
      if (!IsTimeStampQuery(request)) {
        return Status(415);
      }
      tsa::HttpResponse response;
      response.body = responder.Respond(request.body);
      // An empty reply is how the responder's failure shows here; it must not go out as a 200.
      if (response.body.empty()) {
        return Status(500);
      }
      response.contentType = "application/timestamp-reply";
      return response;
    }
    if (request.method == "GET" || request.method == "HEAD") {
      return options.serveDir.empty()
                 ? Status(405)
                 : tsa::ServeStatic(options.serveDir, request);
    }
    return Status(501);
  };
  // One line per request, never with a header: Authorization stays out.
  auto log = [](const tsa::HttpRequest& request, int status) {
    // The query is cut off before logging; with no '?' the whole target is kept.
    const std::string target =
        request.target.substr(0, request.target.find('?'));
    std::fprintf(stderr, "%s %s %d\n", Printable(request.method).c_str(),
                 Printable(target).c_str(), status);
  };

  // Prints the port actually bound, which differs from the option when port 0 asked for any free
  // one.
  std::printf("listening %s:%u\n", options.host.c_str(),
              static_cast<unsigned>(listener->port()));
  // Serve blocks from here on, and output to a pipe is buffered, so without the flush a waiting
  // parent process would not see the line.
  std::fflush(stdout);
  tsa::Serve(*listener, stopFd, handler, log);
  // Wiped only after Serve returns, since the handler compares against the password until then.
  wendrel::base::WipeBytes(password.data(), password.size());
  return 0;
}

}  // namespace

// The exit status is 2 for a bad command line, 1 for a failure at startup or while running, and 0
// for help or a normal stop.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  const std::optional<tsa::Options> options = tsa::ParseOptions(args, &error);
  if (!options) {
    std::fprintf(stderr, "tsa-server: %s\n%s", error.c_str(), tsa::kUsage);
    return 2;
  }
  if (options->help) {
    // Requested help goes to stdout, while usage after an error goes to stderr.
    std::fputs(tsa::kUsage, stdout);
    return 0;
  }
  try {
    return Run(*options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tsa-server: %s\n", e.what());
    return 1;
  }
}
