#include "cli/progress.h"


#include <cstdio>

#include "cli/output.h"
#include "system/system_files.h"

namespace pyx {
namespace {

// Calls shorter than this show nothing.
constexpr auto kQuiet = std::chrono::milliseconds(500);
constexpr auto kTick = std::chrono::milliseconds(100);

std::string Seconds(std::chrono::steady_clock::duration d) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f s",
                std::chrono::duration<double>(d).count());
  return buf;
}

}  // namespace

ElapsedTicker::ElapsedTicker(std::string label)
    : label_(std::move(label)), start_(std::chrono::steady_clock::now()) {
  if (IsTerminal(2)) {
    thread_ = std::thread([this] { Loop(); });
  }
}

ElapsedTicker::~ElapsedTicker() {
  // Without a terminal no thread was started, so there is nothing to stop.
  if (!thread_.joinable()) {
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
  // A call that ended within the first 500 ms leaves no line behind.
  if (shown_) {
    WriteAll(2, "\r\x1b[K" + label_ + " done in " +
                    Seconds(std::chrono::steady_clock::now() - start_) + "\n");
  }
}

void ElapsedTicker::Loop() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (wake_.wait_for(lock, kQuiet, [this] { return stop_; })) {
    return;
  }
  while (!stop_) {
    shown_ = true;
    WriteAll(2, "\r\x1b[K" + label_ + " " +
                    Seconds(std::chrono::steady_clock::now() - start_));
    wake_.wait_for(lock, kTick, [this] { return stop_; });
  }
}

}  // namespace pyx
