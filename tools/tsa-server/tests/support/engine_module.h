// The Engine shared object loaded the way the library loads it, with its
// answers parsed for the tests.
#ifndef TSA_TESTS_ENGINE_MODULE_H_
#define TSA_TESTS_ENGINE_MODULE_H_

#include <cstdint>
#include <string>

namespace tsatest {

struct EngineAnswer {
  bool isNull = true;
  std::string text;
  // Members of a JSON object answer; empty when absent.
  std::string Member(const std::string& name) const;
  // "ERROR_CODE" as a number; 0 when absent.
  uint32_t ErrorCode() const;
};

class EngineModule {
 public:
  // The Engine built with the tests; null with `error` set when it cannot
  // be loaded.
  static EngineModule* Get(std::string* error);

  // Ordinal 207 with an unencrypted key and no key-management pair; the new
  // identifier, or empty (then `error` holds ordinal 67's answer).
  std::string Load(const std::string& certDer, const std::string& keyDer,
                   std::string* error);
  void Release(const std::string& certID);
  void AllowExpired(bool allow);
  EngineAnswer Validate(const std::string& certID);
  // Ordinal 83: a certificate given as Base64 DER or PEM.
  EngineAnswer ValidateText(const std::string& certText);
  EngineAnswer ValidateText(const char* certText);
  // Ordinal 67: this thread's last failure.
  EngineAnswer LastFailure();
  EngineAnswer TimeStamp(const char* text, const char* id, const char* password,
                         const char* url, const char* port, const char* hash);

 private:
  explicit EngineModule(void* handle) : handle_(handle) {}
  void* Symbol(const char* name) const;
  void* handle_;
};

}  // namespace tsatest

#endif  // TSA_TESTS_ENGINE_MODULE_H_
