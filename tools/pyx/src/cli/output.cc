#include "cli/output.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>

#include "base/json_quote.h"
#include "cli/failure.h"
#include "system/system_files.h"
#include "text/printable_text.h"
#include "text/text_codec.h"

namespace pyx {

int OutputFd() { return 1; }

// A write may take only part of the bytes, so the rest is tried again: 4 of 10 written leaves 6.
// An interrupted write is repeated, while a result of 0 counts as failure, which keeps the loop
// from spinning.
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

void WriteOutput(std::string_view bytes) {
  errno = 0;
  if (!WriteAll(OutputFd(), bytes)) {
    LocalError(std::string("cannot write to standard output: ") +
               (errno != 0 ? strerror(errno) : "nothing was written"));
  }
}

void NoteOnStderr(std::string_view line) {
  WriteAll(2, std::string(line) + "\n");
}

std::string JsonString(std::string_view text) {
  return wendrel::base::JsonString(ValidUtf8(text));
}

void Output::Emit(std::string_view text) { WriteOutput(text); }

void Output::Field(std::string key, std::string value) {
  if (json_) {
    members_.emplace_back(std::move(key), JsonString(value));
  } else {
    Emit(key + ": " + PrintableText(value) + "\n");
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

std::string Output::TakeObject(std::string head) {
  for (const auto& [k, v] : members_) {
    head += "," + JsonString(k) + ":" + v;
  }
  head += "}\n";
  members_.clear();
  return head;
}

void Output::Finish() {
  if (json_) {
    Emit(TakeObject("{\"ok\":true"));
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
  WriteAll(OutputFd(), TakeObject(std::move(head)));
}

}  // namespace pyx
