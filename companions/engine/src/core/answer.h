// Engine-internal side of the answer buffers declared in core.h.
#ifndef QOR_ENGINE_ANSWER_H_
#define QOR_ENGINE_ANSWER_H_

#include <openssl/err.h>

#include <optional>

#include "core/core.h"
#include "core/errors.h"

namespace qor {

const char* ErrorAnswer(const Failure& failure);
void RecordFailure(const Failure& failure);

// The last failure recorded on this thread, if any.
std::optional<Failure> LastFailure();

// Runs an entry body so that no exception leaves the Engine: any exception
// becomes an error answer. The entry's answer stays valid until the next
// call on the same thread.
template <class Body>
const char* Guarded(Body&& body) noexcept;

// For entries that answer null on failure (ordinals 9 and 207): the failure
// is recorded and null returned.
template <class Body>
const char* GuardedOrNull(Body&& body) noexcept;

// While it lives, error answers of this thread keep their UTF-8 text: for
// the entries whose answers the library reads as UTF-8 (5, 12) and those
// that answer the Dialog library (8, 11). All other answers carry their
// messages in the ANSI code page.
class Utf8AnswerScope {
 public:
  Utf8AnswerScope();
  ~Utf8AnswerScope();
  Utf8AnswerScope(const Utf8AnswerScope&) = delete;
  Utf8AnswerScope& operator=(const Utf8AnswerScope&) = delete;

 private:
  bool previous_;
};

// Answer used when even building an error answer fails for lack of memory.
inline constexpr const char kOutOfMemoryAnswer[] =
    "{\"ERROR_CODE\":\"368771331\",\"ERROR_MESSAGE\":\"out of memory\"}";

// Answer of every entry once EngineShutDown() holds; static, so it stays
// valid while the Engine is mapped.
inline constexpr const char kShutDownAnswer[] =
    "{\"ERROR_CODE\":\"368771335\",\"ERROR_MESSAGE\":\"the Engine is "
    "shutting down\"}";

const char* AnswerForException() noexcept;
void RecordException() noexcept;

template <class Body>
const char* Guarded(Body&& body) noexcept {
  if (EngineShutDown()) {
    return kShutDownAnswer;
  }
  const char* answer = nullptr;
  try {
    answer = body();
  } catch (...) {
    answer = AnswerForException();
  }
  // OpenSSL's error queue is shared with the host application: leave it as
  // the Engine found it (empty, as far as the Engine is concerned).
  ERR_clear_error();
  return answer;
}

template <class Body>
const char* GuardedOrNull(Body&& body) noexcept {
  if (EngineShutDown()) {
    return nullptr;
  }
  const char* answer = nullptr;
  try {
    answer = body();
  } catch (...) {
    RecordException();
  }
  ERR_clear_error();
  return answer;
}

}  // namespace qor

#endif  // QOR_ENGINE_ANSWER_H_
