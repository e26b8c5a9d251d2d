// A loopback HTTP/1.1 server that answers one connection at a time and
// closes each connection after its response.
#ifndef TSA_SERVER_HTTP_SERVER_H_
#define TSA_SERVER_HTTP_SERVER_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "handles.h"
#include "http_message.h"

namespace tsa {

class Listener {
 public:
  // Binds `host` (IPv4) and `port` (0: any free port) and listens; the
  // kernel queues connections from then on.
  static std::optional<Listener> Open(const std::string& host, uint16_t port,
                                      std::string* error);

  int fd() const { return fd_.get(); }
  uint16_t port() const { return port_; }

 private:
  Listener(UniqueFd fd, uint16_t port) : fd_(std::move(fd)), port_(port) {}
  UniqueFd fd_;
  uint16_t port_;
};

using Handler = std::function<HttpResponse(const HttpRequest&)>;
using RequestLog = std::function<void(const HttpRequest&, int status)>;

// Answers connections until `stopFd` becomes readable. A client gets a few
// seconds to send its whole request.
void Serve(const Listener& listener, int stopFd, const Handler& handler,
           const RequestLog& log);

}  // namespace tsa

#endif  // TSA_SERVER_HTTP_SERVER_H_
