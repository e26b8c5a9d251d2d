// The few socket calls the server makes, on the system's own sockets
// (posix_socket_io.cc, win32_socket_io.cc): an IPv4 listener on loopback,
// waiting for a socket or the stop descriptor, receiving and sending.
#ifndef TSA_SERVER_SOCKET_IO_H_
#define TSA_SERVER_SOCKET_IO_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace tsa {

// A socket descriptor: an fd on POSIX, a SOCKET on Windows.
using SocketId = std::intptr_t;
inline constexpr SocketId kNoSocket = -1;

void CloseSocket(SocketId socket);

// A socket that is closed when its holder goes.
class UniqueSocket {
 public:
  UniqueSocket() = default;
  explicit UniqueSocket(SocketId socket) : socket_(socket) {}
  ~UniqueSocket() { Reset(); }
  UniqueSocket(UniqueSocket&& other) noexcept
      : socket_(std::exchange(other.socket_, kNoSocket)) {}
  UniqueSocket& operator=(UniqueSocket&& other) noexcept {
    if (this != &other) {
      Reset();
      socket_ = std::exchange(other.socket_, kNoSocket);
    }
    return *this;
  }
  UniqueSocket(const UniqueSocket&) = delete;
  UniqueSocket& operator=(const UniqueSocket&) = delete;

  SocketId get() const { return socket_; }
  explicit operator bool() const { return socket_ != kNoSocket; }

 private:
  void Reset() {
    if (socket_ != kNoSocket) {
      CloseSocket(std::exchange(socket_, kNoSocket));
    }
  }
  SocketId socket_ = kNoSocket;
};

// Whether `host` is a dotted IPv4 address.
bool IsIpv4Address(const std::string& host);

// Binds `host` (IPv4) and `port` (0: any free port) and listens; `*bound`
// receives the port. An empty holder and `*error` on failure.
UniqueSocket ListenTcp(const std::string& host, uint16_t port, uint16_t* bound,
                       std::string* error);

// The next connection; an empty holder when accepting failed.
UniqueSocket Accept(SocketId listener);

enum class Wait { kReadable, kStop, kTimeout, kError };

// Waits up to `timeoutMs` (-1: no limit) until `socket` can be read or
// `stopFd` (a descriptor that becomes readable to stop the server; -1:
// none) is readable; kStop wins over kReadable.
Wait WaitReadable(SocketId socket, int stopFd, int timeoutMs);

// Up to `size` bytes; 0 when the peer closed, -1 on an error.
long ReceiveSome(SocketId socket, char* buffer, std::size_t size);

// Sends everything, or stops at the first failure (a peer that went away).
void SendAll(SocketId socket, std::string_view bytes);

}  // namespace tsa

#endif  // TSA_SERVER_SOCKET_IO_H_
