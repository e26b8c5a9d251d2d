#include "output.h"

#include <errno.h>
#include <fcntl.h>

#include "base/json_quote.h"
#include "system_files.h"
#include "text_codec.h"

namespace pyx {
namespace {

int gOutputFd = 1;

}  // namespace

int OutputFd() { return gOutputFd; }

void SetOutputFd(int fd) { gOutputFd = fd; }

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const long n = WriteSome(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string JsonString(std::string_view text) {
  return wendrel::base::JsonString(ValidUtf8(text));
}

void Output::Emit(std::string_view text) { WriteAll(OutputFd(), text); }

void Output::Field(std::string key, std::string value) {
  if (json_) {
    members_.emplace_back(std::move(key), JsonString(value));
  } else {
    Emit(key + ": " + value + "\n");
  }
}

void Output::Primary(std::string key, std::string value) {
  if (json_) {
    members_.emplace_back(std::move(key), JsonString(value));
  } else {
    Emit(value + "\n");
  }
}

void Output::Number(std::string key, int64_t value) {
  if (json_) {
    members_.emplace_back(std::move(key), std::to_string(value));
  } else {
    Emit(key + ": " + std::to_string(value) + "\n");
  }
}

void Output::Bool(std::string key, bool value) {
  if (json_) {
    members_.emplace_back(std::move(key), value ? "true" : "false");
  } else {
    Emit(key + ": " + (value ? "yes" : "no") + "\n");
  }
}

void Output::RawJson(std::string key, std::string json) {
  if (json_) {
    members_.emplace_back(std::move(key), std::move(json));
  }
}

void Output::Say(std::string_view line) {
  if (!json_) {
    Emit(std::string(line) + "\n");
  }
}

void Output::WriteObject(std::string head) {
  for (const auto& [k, v] : members_) {
    head += "," + JsonString(k) + ":" + v;
  }
  head += "}\n";
  Emit(head);
  members_.clear();
}

void Output::Finish() {
  if (json_) {
    WriteObject("{\"ok\":true");
  }
}

void Output::FinishFailure(std::optional<int32_t> code,
                           std::string_view message, std::string_view detail,
                           std::optional<uint32_t> engineCode) {
  if (!json_) {
    return;
  }
  std::string head = "{\"ok\":false";
  if (code) {
    head += ",\"code\":" + std::to_string(*code);
  }
  head += ",\"message\":" + JsonString(message);
  if (!detail.empty()) {
    head += ",\"detail\":" + JsonString(detail);
  }
  if (engineCode) {
    head += ",\"engineCode\":" + std::to_string(*engineCode);
  }
  WriteObject(std::move(head));
}

}  // namespace pyx
