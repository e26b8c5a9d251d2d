/*
 * Accepts loopback connections on a background thread, reads a request from each and sends back
 * the canned reply, or in silent mode keeps the connection open unanswered. The constructor has
 * the socket listening before the thread starts, so port() and Url() can be used as soon as it
 * returns. The thread appends complete requests under mutex_, which requests() also takes to hand
 * out a copy. A byte written to stopPipe_ ends the thread, and the destructor waits for that.
 */
#include "recording_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace tsatest {

RecordingServer::RecordingServer(tsa::HttpResponse reply, bool silent)
    : reply_(std::move(reply)), silent_(silent) {
  listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // sin_port stays 0, so the kernel picks a free port, which getsockname then reads back into
  // address.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (listenFd_ < 0 ||
      bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) ||
      listen(listenFd_, 16) ||
      getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &size) ||
      pipe2(stopPipe_, O_CLOEXEC) != 0) {
    throw std::runtime_error("recording server cannot listen");
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { Run(); });
}

RecordingServer::~RecordingServer() {
  const char byte = 1;
  [[maybe_unused]] ssize_t n = write(stopPipe_[1], &byte, 1);
  // The thread polls these descriptors, so it has to end before they are closed.
  thread_.join();
  close(listenFd_);
  close(stopPipe_[0]);
  close(stopPipe_[1]);
}

std::vector<tsa::HttpRequest> RecordingServer::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

void RecordingServer::Run() {
  std::vector<int> held;  // silent mode keeps connections open until the end
  for (;;) {
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    // After an interrupted poll both revents are 0, and the loop polls again.
    if (poll(fds, 2, -1) < 0 && errno != EINTR) {
      break;
    }
    if (fds[1].revents != 0) {
      break;
    }
    if (fds[0].revents == 0) {
      continue;
    }
    const int client = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
      continue;
    }
    std::string bytes;
    tsa::HttpRequest request;
    tsa::ParseState state = tsa::ParseState::kIncomplete;
    while (state == tsa::ParseState::kIncomplete) {
      pollfd in[2] = {{client, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
      // The 10 seconds limit one wait, not the whole request. A request cut short here is not
      // recorded, though without silent_ it still gets the reply.
      if (poll(in, 2, 10000) <= 0 || in[1].revents != 0) {
        break;
      }
      char chunk[8192];
      const ssize_t n = recv(client, chunk, sizeof chunk, 0);
      if (n <= 0) {
        break;
      }
      bytes.append(chunk, static_cast<std::size_t>(n));
      state = tsa::ParseRequest(bytes, &request);
    }
    if (state == tsa::ParseState::kComplete) {
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(request);
    }
    if (silent_) {
      held.push_back(client);
      continue;
    }
    const std::string reply = tsa::FormatResponse(reply_, false);
    [[maybe_unused]] ssize_t sent =
        send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
    close(client);
  }
  for (int fd : held) {
    close(fd);
  }
}

}  // namespace tsatest
