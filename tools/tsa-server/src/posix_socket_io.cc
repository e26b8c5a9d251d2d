/*
 * Wraps IPv4 stream sockets for listening, waiting, accepting, receiving and sending. Descriptors
 * opened here are close-on-exec and leave in a UniqueSocket, which closes them on early returns
 * too. Interrupted receives and sends are retried, while an interrupted wait goes back to the
 * caller as a timeout.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "socket_io.h"

namespace tsa {

void CloseSocket(SocketId socket) { close(static_cast<int>(socket)); }

// Host names are not resolved, so "localhost" gives false.
bool IsIpv4Address(const std::string& host) {
  in_addr address{};
  return inet_pton(AF_INET, host.c_str(), &address) == 1;
}

UniqueSocket ListenTcp(const std::string& host, uint16_t port, uint16_t* bound,
                       std::string* error) {
  UniqueSocket fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) {
    *error = std::string("socket: ") + std::strerror(errno);
    return UniqueSocket();
  }
  const int s = static_cast<int>(fd.get());
  const int one = 1;
  // Lets a restarted server bind its port while old connections still sit in TIME_WAIT.
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) {
    *error = "not an IPv4 address: " + host;
    return UniqueSocket();
  }
  if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(s, 64) != 0) {
    *error = "cannot listen on " + host + ":" + std::to_string(port) + ": " +
             std::strerror(errno);
    return UniqueSocket();
  }
  // With port 0 the system picks the port, so the real number has to be read back.
  socklen_t size = sizeof address;
  if (getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    *error = std::string("getsockname: ") + std::strerror(errno);
    return UniqueSocket();
  }
  *bound = ntohs(address.sin_port);
  return fd;
}

UniqueSocket Accept(SocketId listener) {
  const int client =
      accept4(static_cast<int>(listener), nullptr, nullptr, SOCK_CLOEXEC);
  return client < 0 ? UniqueSocket() : UniqueSocket(client);
}

Wait WaitReadable(SocketId socket, int stopFd, int timeoutMs) {
  pollfd fds[2] = {{static_cast<int>(socket), POLLIN, 0}, {stopFd, POLLIN, 0}};
  const int ready = poll(fds, stopFd >= 0 ? 2 : 1, timeoutMs);
  if (ready < 0) {
    // A signal handler may have run; after kTimeout the caller can wait again and then see the
    // stop descriptor.
    return errno == EINTR ? Wait::kTimeout : Wait::kError;
  }
  if (stopFd >= 0 && fds[1].revents != 0) {
    return Wait::kStop;
  }
  // A hang-up or an error also sets revents and counts as readable; the next receive then reports
  // it.
  return ready > 0 && fds[0].revents != 0 ? Wait::kReadable : Wait::kTimeout;
}

long ReceiveSome(SocketId socket, char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t n = recv(static_cast<int>(socket), buffer, size, 0);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    return n < 0 ? -1 : static_cast<long>(n);
  }
}

void SendAll(SocketId socket, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = send(static_cast<int>(socket), bytes.data(), bytes.size(),
                           MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return;
    }
    // send may take only a part: of 1000 bytes with 600 taken, the last 400 go in the next round.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace tsa
