// Winsock. The server has no stop descriptor on Windows (stopFd is -1): it
// ends with its process.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <mutex>

#include "socket_io.h"

namespace tsa {
namespace {

std::string LastSocketError() {
  return "Winsock error " + std::to_string(WSAGetLastError());
}

// Winsock is started once for the process and stays up until it ends.
bool StartWinsock(std::string* error) {
  static std::once_flag once;
  static int status = 0;
  std::call_once(once, [] {
    WSADATA data{};
    status = WSAStartup(MAKEWORD(2, 2), &data);
  });
  if (status != 0 && error != nullptr) {
    *error = "WSAStartup failed: " + std::to_string(status);
  }
  return status == 0;
}

SOCKET AsSocket(SocketId socket) { return static_cast<SOCKET>(socket); }

}  // namespace

void CloseSocket(SocketId socket) { closesocket(AsSocket(socket)); }

bool IsIpv4Address(const std::string& host) {
  in_addr address{};
  return StartWinsock(nullptr) &&
         inet_pton(AF_INET, host.c_str(), &address) == 1;
}

UniqueSocket ListenTcp(const std::string& host, uint16_t port, uint16_t* bound,
                       std::string* error) {
  if (!StartWinsock(error)) {
    return UniqueSocket();
  }
  // Not inherited: the server starts no programs, and a child holding the
  // socket would keep the port.
  const SOCKET s = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                              WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) {
    *error = "socket: " + LastSocketError();
    return UniqueSocket();
  }
  UniqueSocket holder(static_cast<SocketId>(s));
  // No second server on the same port (Windows would let it bind over
  // this one with SO_REUSEADDR).
  const BOOL one = TRUE;
  setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
             reinterpret_cast<const char*>(&one), sizeof one);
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
             LastSocketError();
    return UniqueSocket();
  }
  int size = sizeof address;
  if (getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    *error = "getsockname: " + LastSocketError();
    return UniqueSocket();
  }
  *bound = ntohs(address.sin_port);
  return holder;
}

UniqueSocket Accept(SocketId listener) {
  const SOCKET client = accept(AsSocket(listener), nullptr, nullptr);
  if (client == INVALID_SOCKET) {
    return UniqueSocket();
  }
  // accept() gives the listener's blocking mode; the client is read only
  // after WSAPoll says it can be.
  return UniqueSocket(static_cast<SocketId>(client));
}

Wait WaitReadable(SocketId socket, int /*stopFd: -1 on Windows*/,
                  int timeoutMs) {
  WSAPOLLFD fd{};
  fd.fd = AsSocket(socket);
  fd.events = POLLRDNORM;
  const int ready = WSAPoll(&fd, 1, timeoutMs);
  if (ready == SOCKET_ERROR) {
    return Wait::kError;
  }
  return ready > 0 && fd.revents != 0 ? Wait::kReadable : Wait::kTimeout;
}

long ReceiveSome(SocketId socket, char* buffer, std::size_t size) {
  const int n = recv(AsSocket(socket), buffer,
                     static_cast<int>(size > 65536 ? 65536 : size), 0);
  return n == SOCKET_ERROR ? -1 : n;
}

void SendAll(SocketId socket, std::string_view bytes) {
  while (!bytes.empty()) {
    const int chunk =
        static_cast<int>(bytes.size() > 65536 ? 65536 : bytes.size());
    const int n = send(AsSocket(socket), bytes.data(), chunk, 0);
    if (n <= 0) {
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace tsa
