// An in-process loopback HTTP server that records each request and answers
// every one with the same canned response, or not at all.
#ifndef TSA_TESTS_RECORDING_SERVER_H_
#define TSA_TESTS_RECORDING_SERVER_H_

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "http_message.h"

namespace tsatest {

class RecordingServer {
 public:
  // `reply` is sent for every request. With `silent`, connections are
  // accepted and read but never answered.
  explicit RecordingServer(tsa::HttpResponse reply, bool silent = false);
  ~RecordingServer();
  RecordingServer(const RecordingServer&) = delete;
  RecordingServer& operator=(const RecordingServer&) = delete;

  uint16_t port() const { return port_; }
  std::string Url() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/tsa";
  }
  std::vector<tsa::HttpRequest> requests() const;

 private:
  void Run();

  tsa::HttpResponse reply_;
  bool silent_;
  int listenFd_ = -1;
  int stopPipe_[2] = {-1, -1};
  uint16_t port_ = 0;
  mutable std::mutex mutex_;
  std::vector<tsa::HttpRequest> requests_;
  std::thread thread_;
};

}  // namespace tsatest

#endif  // TSA_TESTS_RECORDING_SERVER_H_
