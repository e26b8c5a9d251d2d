// A loopback HTTP/1.1 server that answers one connection at a time and
// closes each connection after its response.
#ifndef TSA_SERVER_HTTP_SERVER_H_
#define TSA_SERVER_HTTP_SERVER_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "http_message.h"
#include "socket_io.h"

namespace tsa {

class Listener {
 public:
  // Binds `host` (IPv4) and `port` (0: any free port) and listens; the
  // kernel queues connections from then on.
  static std::optional<Listener> Open(const std::string& host, uint16_t port,
                                      std::string* error);

  SocketId socket() const { return socket_.get(); }
  uint16_t port() const { return port_; }

 private:
  Listener(UniqueSocket socket, uint16_t port)
      : socket_(std::move(socket)), port_(port) {}
  UniqueSocket socket_;
  uint16_t port_;
};

using Handler = std::function<HttpResponse(const HttpRequest&)>;
using RequestLog = std::function<void(const HttpRequest&, int status)>;

// Answers connections until `stopFd` becomes readable (-1: until the
// process ends). A client gets a few seconds to send its whole request.
void Serve(const Listener& listener, int stopFd, const Handler& handler,
           const RequestLog& log);

}  // namespace tsa

#endif  // TSA_SERVER_HTTP_SERVER_H_
