/*
 * Runs a blocking server on one thread: Serve accepts a connection, HandleConnection reads the
 * request, calls the handler, logs and answers, and only then is the next connection accepted.
 * Both wait on the stop descriptor as well as on their socket. Nothing here reads from that
 * descriptor, so once readable it stays so and ends first the inner loop and then the outer one. A
 * slow client therefore delays the others, up to the request deadline.
 */
#include "http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>

#include <cerrno>
#include <cstring>

namespace tsa {
namespace {

// Covers the whole request, not each read.
constexpr int kRequestDeadlineMs = 10000;

long NowMs() {
  timespec ts{};
  // The monotonic clock is not moved by changes of the system time, so the deadline keeps its
  // length.
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

// One send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed connection
// into an error instead of a SIGPIPE. On an error the rest is dropped, as there is nobody left to
// tell.
void SendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

HttpResponse Plain(int status) {
  HttpResponse response;
  response.status = status;
  response.contentType = "text/plain";
  response.body = std::to_string(status) + "\n";
  return response;
}

// False when the server is asked to stop while waiting.
bool HandleConnection(int client, int stopFd, const Handler& handler,
                      const RequestLog& log) {
  std::string bytes;
  HttpRequest request;
  const long deadline = NowMs() + kRequestDeadlineMs;
  for (;;) {
    // The first pass parses an empty buffer, which counts as incomplete and leads to the first
    // read.
    const ParseState state = ParseRequest(bytes, &request);
    if (state == ParseState::kBad || state == ParseState::kTooLarge) {
      const int status = state == ParseState::kBad ? 400 : 413;
      // The request is filled only on success, so this entry is logged with an empty method and
      // target.
      log(request, status);
      SendAll(client, FormatResponse(Plain(status), false));
      return true;
    }
    if (state == ParseState::kComplete) {
      break;
    }
    const long left = deadline - NowMs();
    // A client that is too slow is dropped with no answer and no log entry.
    if (left <= 0) {
      return true;
    }
    pollfd fds[2] = {{client, POLLIN, 0}, {stopFd, POLLIN, 0}};
    // The time left is worked out again on each pass, so a client sending single bytes cannot
    // extend the deadline.
    const int ready = poll(fds, 2, static_cast<int>(left));
    if (ready < 0 && errno != EINTR) {
      return true;
    }
    // Stopping comes before reading, even if the client has sent more data.
    if (fds[1].revents != 0) {
      return false;
    }
    if (ready <= 0 || fds[0].revents == 0) {
      continue;
    }
    char chunk[16384];
    const ssize_t n = recv(client, chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return true;  // the client gave up before a whole request
    }
    bytes.append(chunk, static_cast<std::size_t>(n));
  }
  HttpResponse response;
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
  UniqueFd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) {
    *error = std::string("socket: ") + std::strerror(errno);
    return std::nullopt;
  }
  const int one = 1;
  // Lets a restarted server bind its port while connections of the previous run are still in
  // TIME_WAIT.
  setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  // Takes a numeric IPv4 address only; host names are not looked up.
  if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) {
    *error = "not an IPv4 address: " + host;
    return std::nullopt;
  }
  if (bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) !=
          0 ||
      listen(fd.get(), 64) != 0) {
    *error = "cannot listen on " + host + ":" + std::to_string(port) + ": " +
             std::strerror(errno);
    return std::nullopt;
  }
  socklen_t size = sizeof address;
  // With port 0 the kernel picks the port, so the real number has to be read back for the Listener
  // to report.
  if (getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &size) !=
      0) {
    *error = std::string("getsockname: ") + std::strerror(errno);
    return std::nullopt;
  }
  return Listener(std::move(fd), ntohs(address.sin_port));
}

void Serve(const Listener& listener, int stopFd, const Handler& handler,
           const RequestLog& log) {
  for (;;) {
    pollfd fds[2] = {{listener.fd(), POLLIN, 0}, {stopFd, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      return;
    }
    // A stop request wins over a connection that is already waiting.
    if (fds[1].revents != 0) {
      return;
    }
    if (fds[0].revents == 0) {
      continue;
    }
    UniqueFd client(accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC));
    // The client may have gone between poll and accept, so a failure here just returns to waiting.
    if (!client) {
      continue;
    }
    if (!HandleConnection(client.get(), stopFd, handler, log)) {
      return;
    }
  }
}

}  // namespace tsa
