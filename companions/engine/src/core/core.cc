#include "core/core.h"

#include <pthread.h>

#include <atomic>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_set>
#include <utility>

#include "core/answer.h"
#include "core/base64.h"
#include "core/json_writer.h"
#include "system/path_encoding.h"

namespace qor {
namespace {

// Plain data, so it stays readable after every static destructor has run.
std::atomic<bool> gShutDown{false};

// Built when the Engine is loaded, so that the shutdown is marked at process
// exit even when no other static of the Engine was ever built; at unload it
// runs too, which is as true. A static object rather than an atexit handler:
// its destructor is bound to this library, which some runtimes' atexit (the
// thread sanitizer's) forgets, leaving a handler behind in unmapped code.
struct ShutdownMarker {
  ~ShutdownMarker() { MarkEngineShutDown(); }
};

__attribute__((constructor)) void WatchProcessExit() {
  static ShutdownMarker marker;
  (void)marker;
}

// What one thread keeps between entry calls: its current answer, its last
// failure, and whether its error answers keep UTF-8 text.
struct ThreadSlot {
  std::string answer;
  // The storage of the answers built by Base64AnswerBuilder, not zeroed;
  // when `built` is set it holds the current answer.
  std::unique_ptr<char[]> storage;
  std::size_t storageSize = 0;
  bool built = false;
  bool hasFailure = false;
  Failure failure;
  bool utf8Answers = false;
};

// Owns every thread's slot, found through a pthread key. The Engine has no
// thread_local variables at all: a thread_local object with a destructor
// would pin the Engine in memory (glibc keeps a library loaded while such
// objects are alive), and the dynamic TLS blocks of a library that is
// unloaded and loaded again are a known trap for leak checkers. The slots are
// freed when their thread ends (pthread key destructor) or when the Engine
// unloads.
class SlotRegistry {
 public:
  SlotRegistry() { keyValid_ = pthread_key_create(&key_, &ThreadEnded) == 0; }
  ~SlotRegistry() {
    MarkEngineShutDown();
    if (keyValid_) {
      pthread_key_delete(key_);
    }
    std::lock_guard lock(mu_);
    for (ThreadSlot* slot : slots_) {
      delete slot;
    }
    slots_.clear();
  }
  SlotRegistry(const SlotRegistry&) = delete;
  SlotRegistry& operator=(const SlotRegistry&) = delete;

  ThreadSlot& Current() {
    if (keyValid_) {
      if (void* p = pthread_getspecific(key_); p != nullptr) {
        return *static_cast<ThreadSlot*>(p);
      }
    } else {
      // Without a key every thread shares one slot: answers stay correct
      // for a host that calls from one thread, as the library does.
      std::lock_guard lock(mu_);
      if (!slots_.empty()) {
        return **slots_.begin();
      }
    }
    auto slot = std::make_unique<ThreadSlot>();
    {
      std::lock_guard lock(mu_);
      slots_.insert(slot.get());
    }
    // Owned by the registry from here on.
    ThreadSlot* raw = slot.release();
    if (keyValid_) {
      pthread_setspecific(key_, raw);
    }
    return *raw;
  }

 private:
  static void ThreadEnded(void* p);
  void Forget(ThreadSlot* slot) {
    std::lock_guard lock(mu_);
    if (slots_.erase(slot) != 0) {
      delete slot;
    }
  }

  std::mutex mu_;
  std::unordered_set<ThreadSlot*> slots_;
  pthread_key_t key_{};
  bool keyValid_ = false;
};

SlotRegistry& Registry() {
  static SlotRegistry registry;
  return registry;
}

void SlotRegistry::ThreadEnded(void* p) {
  Registry().Forget(static_cast<ThreadSlot*>(p));
}

ThreadSlot& Slot() { return Registry().Current(); }

std::string ErrorJson(uint32_t code, std::string_view message) {
  return JsonObject()
      .Add("ERROR_CODE", std::to_string(code))
      .Add("ERROR_MESSAGE",
           Slot().utf8Answers ? std::string(message) : Utf8TextToAnsi(message))
      .Finish();
}

}  // namespace

Utf8AnswerScope::Utf8AnswerScope() : previous_(Slot().utf8Answers) {
  Slot().utf8Answers = true;
}

Utf8AnswerScope::~Utf8AnswerScope() { Slot().utf8Answers = previous_; }

bool EngineShutDown() noexcept {
  return gShutDown.load(std::memory_order_acquire);
}

void MarkEngineShutDown() noexcept {
  gShutDown.store(true, std::memory_order_release);
}

const char* Answer(std::string text) {
  ThreadSlot& slot = Slot();
  slot.answer = std::move(text);
  // A built answer's storage is kept only while answers of that size keep
  // coming; another answer lets it go.
  slot.storage.reset();
  slot.storageSize = 0;
  slot.built = false;
  return slot.answer.c_str();
}

namespace {

// {"<member>":"
std::size_t Base64AnswerPrefix(std::string_view member) {
  return member.size() + 5;
}

}  // namespace

unsigned char* Base64AnswerBuilder::Begin(std::string_view member,
                                          std::size_t bytes) {
  ThreadSlot& slot = Slot();
  const std::size_t size = Base64AnswerPrefix(member) + (bytes + 2) / 3 * 4 + 3;
  std::string().swap(slot.answer);
  slot.built = false;
  // Reused when it fits without wasting more than half of it.
  if (slot.storage == nullptr || slot.storageSize < size ||
      slot.storageSize / 2 > size) {
    slot.storage.reset();
    slot.storage.reset(new char[size]);
    slot.storageSize = size;
  }
  slot.built = true;
  return reinterpret_cast<unsigned char*>(slot.storage.get() +
                                          Base64AnswerPrefix(member));
}

const char* Base64AnswerBuilder::Finish(std::string_view member,
                                        std::size_t written) {
  char* out = Slot().storage.get();
  EncodeBase64InPlace(
      reinterpret_cast<unsigned char*>(out + Base64AnswerPrefix(member)),
      written);
  return FinishEncoded(member, (written + 2) / 3 * 4);
}

const char* Base64AnswerBuilder::FinishEncoded(std::string_view member,
                                               std::size_t characters) {
  char* out = Slot().storage.get();
  // Neither the member names the entries use nor Base64 need escaping.
  out[0] = '{';
  out[1] = '"';
  member.copy(out + 2, member.size());
  std::memcpy(out + 2 + member.size(), "\":\"", 3);
  std::memcpy(out + Base64AnswerPrefix(member) + characters, "\"}", 3);
  return out;
}

bool InCurrentAnswer(const void* p) {
  const ThreadSlot& slot = Slot();
  const auto* c = static_cast<const char*>(p);
  if (slot.built) {
    return c >= slot.storage.get() && c < slot.storage.get() + slot.storageSize;
  }
  return c >= slot.answer.data() &&
         c <= slot.answer.data() + slot.answer.size();
}

const char* SuccessAnswer(std::string_view member, std::string_view value) {
  return Answer(JsonObject().Add(member, value).Finish());
}

const char* SuccessAnswerBase64(std::string_view member, ByteView bytes) {
  std::string answer;
  answer.reserve(member.size() + (bytes.size + 2) / 3 * 4 + 8);
  // Neither the member names the entries use nor Base64 need escaping.
  answer.append("{\"").append(member).append("\":\"");
  AppendBase64(answer, bytes);
  answer.append("\"}");
  return Answer(std::move(answer));
}

const char* SuccessAnswerBase64(std::string_view member,
                                std::initializer_list<ByteView> pieces) {
  std::size_t total = 0;
  for (const ByteView& piece : pieces) {
    total += piece.size;
  }
  std::string answer;
  answer.reserve(member.size() + (total + 2) / 3 * 4 + 8);
  answer.append("{\"").append(member).append("\":\"");
  // Whole groups of three bytes are encoded where they lie; the one to
  // three bytes of a group that spans two pieces are gathered first.
  unsigned char group[3];
  std::size_t held = 0;
  for (const ByteView& piece : pieces) {
    const unsigned char* p = piece.data;
    std::size_t n = piece.size;
    for (; held > 0 && n > 0 && held < 3; --n) {
      group[held++] = *p++;
    }
    if (held == 3) {
      AppendBase64(answer, ByteView(group, 3));
      held = 0;
    }
    if (held > 0) {
      continue;
    }
    const std::size_t whole = n / 3 * 3;
    AppendBase64(answer, ByteView(p, whole));
    for (p += whole, n -= whole; n > 0; --n) {
      group[held++] = *p++;
    }
  }
  AppendBase64(answer, ByteView(group, held));
  answer.append("\"}");
  return Answer(std::move(answer));
}

void RecordFailure(uint32_t code, std::string_view message) {
  ThreadSlot& slot = Slot();
  slot.failure.code = code;
  slot.failure.message.assign(message);
  slot.hasFailure = true;
}

void RecordFailure(const Failure& failure) {
  RecordFailure(failure.code, failure.message);
}

const char* ErrorAnswer(uint32_t code, std::string_view message) {
  // Build first: `message` may point into the slot's own failure text.
  std::string json = ErrorJson(code, message);
  RecordFailure(code, message);
  return Answer(std::move(json));
}

const char* ErrorAnswer(const Failure& failure) {
  return ErrorAnswer(failure.code, failure.message);
}

std::optional<Failure> LastFailure() {
  const ThreadSlot& slot = Slot();
  if (!slot.hasFailure) {
    return std::nullopt;
  }
  return slot.failure;
}

const char* AnswerForException() noexcept {
  try {
    throw;
  } catch (const std::bad_alloc&) {
  } catch (const std::exception& e) {
    try {
      return ErrorAnswer(err::kInternal, e.what());
    } catch (...) {
    }
  } catch (...) {
    try {
      return ErrorAnswer(err::kInternal, "unexpected internal failure");
    } catch (...) {
    }
  }
  try {
    RecordFailure(err::kInternal, "out of memory");
  } catch (...) {
  }
  return kOutOfMemoryAnswer;
}

void RecordException() noexcept {
  try {
    throw;
  } catch (const std::exception& e) {
    try {
      RecordFailure(err::kInternal, e.what());
    } catch (...) {
    }
  } catch (...) {
    try {
      RecordFailure(err::kInternal, "unexpected internal failure");
    } catch (...) {
    }
  }
}

}  // namespace qor
