#include "core.h"

#include <pthread.h>

#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_set>
#include <utility>

#include "answer.h"
#include "json_writer.h"
#include "path_encoding.h"

namespace qor {
namespace {

// What one thread keeps between entry calls: its current answer and its last
// failure.
struct ThreadSlot {
  std::string answer;
  bool hasFailure = false;
  Failure failure;
};

// Owns every thread's slot. A thread_local object with a destructor would pin
// the Engine in memory (glibc keeps a library loaded while such objects are
// alive), so threads only hold a plain pointer; the slots are freed when
// their thread ends (pthread key destructor) or when the Engine unloads.
class SlotRegistry {
 public:
  SlotRegistry() { keyValid_ = pthread_key_create(&key_, &ThreadEnded) == 0; }
  ~SlotRegistry() {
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

  ThreadSlot* Create() {
    auto slot = std::make_unique<ThreadSlot>();
    {
      std::lock_guard lock(mu_);
      slots_.insert(slot.get());
    }
    if (keyValid_) {
      pthread_setspecific(key_, slot.get());
    }
    return slot.release();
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

thread_local ThreadSlot* tSlot = nullptr;

void SlotRegistry::ThreadEnded(void* p) {
  tSlot = nullptr;
  Registry().Forget(static_cast<ThreadSlot*>(p));
}

ThreadSlot& Slot() {
  if (tSlot == nullptr) {
    tSlot = Registry().Create();
  }
  return *tSlot;
}

// Set while an entry whose answers the library reads as UTF-8 runs.
thread_local bool tUtf8Answers = false;

std::string ErrorJson(uint32_t code, std::string_view message) {
  return JsonObject()
      .Add("ERROR_CODE", std::to_string(code))
      .Add("ERROR_MESSAGE",
           tUtf8Answers ? std::string(message) : Utf8TextToAnsi(message))
      .Finish();
}

}  // namespace

Utf8AnswerScope::Utf8AnswerScope() : previous_(tUtf8Answers) {
  tUtf8Answers = true;
}

Utf8AnswerScope::~Utf8AnswerScope() { tUtf8Answers = previous_; }

const char* Answer(std::string text) {
  ThreadSlot& slot = Slot();
  slot.answer = std::move(text);
  return slot.answer.c_str();
}

const char* SuccessAnswer(std::string_view member, std::string_view value) {
  return Answer(JsonObject().Add(member, value).Finish());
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
