// Shows the elapsed time of a long call on standard error, only when that is
// a terminal. The ticker runs on its own thread and never calls the library.
#ifndef PYX_PROGRESS_H_
#define PYX_PROGRESS_H_

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace pyx {

class ElapsedTicker {
 public:
  explicit ElapsedTicker(std::string label);
  // Stops the ticker, and on a terminal leaves "LABEL done in N.N s".
  ~ElapsedTicker();
  ElapsedTicker(const ElapsedTicker&) = delete;
  ElapsedTicker& operator=(const ElapsedTicker&) = delete;

 private:
  void Loop();
  std::string label_;
  std::chrono::steady_clock::time_point start_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  bool shown_ = false;
  std::thread thread_;
};

}  // namespace pyx

#endif  // PYX_PROGRESS_H_
