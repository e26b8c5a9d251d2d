/*
 * Runs the accept loop and carries each connection from first byte to answer. Serve waits for a
 * client, and HandleConnection collects bytes until ParseRequest is satisfied, calls the handler,
 * logs and sends. All of it happens on the calling thread, so further clients wait in the kernel's
 * queue. Both waits also watch `stopFd`, so a stop request gets through even while a client is
 * slow.
 */
#include "http_server.h"

#include <chrono>

namespace tsa {
namespace {

using Clock = std::chrono::steady_clock;
// Covers the whole request, not each read, so a client that trickles bytes cannot extend it.
constexpr auto kRequestDeadline = std::chrono::seconds(10);

HttpResponse Plain(int status) {
  HttpResponse response;
  response.status = status;
  response.contentType = "text/plain";
  response.body = std::to_string(status) + "\n";
  return response;
}

// False when the server is asked to stop while waiting.
bool HandleConnection(SocketId client, int stopFd, const Handler& handler,
                      const RequestLog& log) {
  std::string bytes;
  HttpRequest request;
  const Clock::time_point deadline = Clock::now() + kRequestDeadline;
  for (;;) {
    const ParseState state = ParseRequest(bytes, &request);
    if (state == ParseState::kBad || state == ParseState::kTooLarge) {
      const int status = state == ParseState::kBad ? 400 : 413;
      // `request` is still empty here, since ParseRequest fills it only on kComplete; the log gets
      // no method or target.
      log(request, status);
      SendAll(client, FormatResponse(Plain(status), false));
      return true;
    }
    if (state == ParseState::kComplete) {
      break;
    }
    // Rounded up, so that 0.4 ms left waits 1 ms instead of counting as expired.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      return true;
    }
    const Wait wait =
        WaitReadable(client, stopFd, static_cast<int>(left.count()));
    if (wait == Wait::kError) {
      return true;
    }
    if (wait == Wait::kStop) {
      return false;
    }
    // The wait alone does not end the connection; the next pass compares the deadline and decides.
    if (wait == Wait::kTimeout) {
      continue;
    }
    char chunk[16384];
    const long n = ReceiveSome(client, chunk, sizeof chunk);
    if (n <= 0) {
      return true;  // the client gave up before a whole request
    }
    bytes.append(chunk, static_cast<std::size_t>(n));
  }
  HttpResponse response;
  // An exception from the handler costs this request a 500 and does not end the server.
  try {
    response = handler(request);
  } catch (...) {
    response = Plain(500);
  }
  // Logged before the answer goes out, so that a client holding the answer
  // finds its request in the log.
  log(request, response.status);
  SendAll(client, FormatResponse(response, request.method == "HEAD"));
  return true;
}

}  // namespace

std::optional<Listener> Listener::Open(const std::string& host, uint16_t port,
                                       std::string* error) {
  uint16_t bound = 0;
  UniqueSocket socket = ListenTcp(host, port, &bound, error);
  if (!socket) {
    return std::nullopt;
  }
  return Listener(std::move(socket), bound);
}

void Serve(const Listener& listener, int stopFd, const Handler& handler,
           const RequestLog& log) {
  for (;;) {
    // -1 waits without limit, as an idle server has no deadline.
    const Wait wait = WaitReadable(listener.socket(), stopFd, -1);
    if (wait == Wait::kError || wait == Wait::kStop) {
      return;
    }
    if (wait == Wait::kTimeout) {
      continue;
    }
    // A failed accept concerns that one connection, so the loop goes on. The client socket belongs
    // to this pass and is released at its end.
    UniqueSocket client = Accept(listener.socket());
    if (!client) {
      continue;
    }
    // False means stop and nothing else; a client that fails or times out returns true.
    if (!HandleConnection(client.get(), stopFd, handler, log)) {
      return;
    }
  }
}

}  // namespace tsa
