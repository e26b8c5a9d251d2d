#include "engine_module.h"

#include <dlfcn.h>
#include <json/json.h>

#include <memory>
#include <sstream>
#include <stdexcept>

#include "pki_builder.h"

namespace tsatest {
namespace {

using Ordinal1 = const char* (*)(const char*);
using Ordinal0 = const char* (*)();
using Ordinal5Args = const char* (*)(const char*, const char*, const char*,
                                     const char*, const char*);
using Ordinal7Args = const char* (*)(const char*, const char*, const char*,
                                     const char*, const char*, const char*,
                                     const char*);

// Keeps a null answer apart from an empty one: both leave text empty, but only null leaves isNull
// true.
EngineAnswer Wrap(const char* answer) {
  EngineAnswer out;
  out.isNull = answer == nullptr;
  if (answer != nullptr) {
    out.text = answer;
  }
  return out;
}

}  // namespace

std::string EngineAnswer::Member(const std::string& name) const {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string errors;
  // isObject has to come before isMember, which jsoncpp does not allow on a string, number or
  // array. A member that is not a string, such as a bare number, counts as absent.
  if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors) ||
      !root.isObject() || !root.isMember(name) || !root[name].isString()) {
    return {};
  }
  return root[name].asString();
}

uint32_t EngineAnswer::ErrorCode() const {
  const std::string code = Member("ERROR_CODE");
  // stoul throws when the member does not start with a number. An answer of "0" cannot be told
  // from an absent member.
  return code.empty() ? 0 : static_cast<uint32_t>(std::stoul(code));
}

EngineModule* EngineModule::Get(std::string* error) {
  // Set only after a successful dlopen, so a failed load is tried again on the next call. The
  // object is never deleted and the library stays loaded until the process ends.
  static EngineModule* module = nullptr;
  if (module == nullptr) {
    // RTLD_NOW makes unresolved references fail here, with a message from dlerror, rather than in
    // the middle of a later call.
    void* handle = dlopen(QOR_ENGINE_PATH, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      *error = dlerror();
      return nullptr;
    }
    module = new EngineModule(handle);
  }
  return module;
}

void* EngineModule::Symbol(const char* name) const {
  void* symbol = dlsym(handle_, name);
  // Callers invoke the result without checking it, so a missing symbol must not come back as null.
  if (symbol == nullptr) {
    throw std::runtime_error(std::string("the Engine lacks ") + name);
  }
  return symbol;
}

std::string EngineModule::Load(const std::string& certDer,
                               const std::string& keyDer, std::string* error) {
  auto load = reinterpret_cast<Ordinal5Args>(Symbol("ordinal_207"));
  // The Base64 strings are temporaries that live until the end of this statement, so their
  // pointers are valid only during the call.
  const char* id =
      load(Base64(certDer).c_str(), Base64(keyDer).c_str(), "", "", "");
  if (id == nullptr || *id == '\0') {
    auto last = reinterpret_cast<Ordinal0>(Symbol("ordinal_67"));
    const char* answer = last();
    *error = answer != nullptr ? answer : "(null)";
    return {};
  }
  return id;
}

void EngineModule::Release(const std::string& certID) {
  reinterpret_cast<Ordinal1>(Symbol("ordinal_4"))(certID.c_str());
}

void EngineModule::AllowExpired(bool allow) {
  reinterpret_cast<Ordinal1>(Symbol("ordinal_204"))(allow ? "Y" : "N");
}

EngineAnswer EngineModule::Validate(const std::string& certID) {
  return Wrap(reinterpret_cast<Ordinal1>(Symbol("ordinal_82"))(certID.c_str()));
}

EngineAnswer EngineModule::ValidateText(const std::string& certText) {
  return ValidateText(certText.c_str());
}

EngineAnswer EngineModule::ValidateText(const char* certText) {
  return Wrap(reinterpret_cast<Ordinal1>(Symbol("ordinal_83"))(certText));
}

EngineAnswer EngineModule::LastFailure() {
  return Wrap(reinterpret_cast<Ordinal0>(Symbol("ordinal_67"))());
}

EngineAnswer EngineModule::TimeStamp(const char* text, const char* id,
                                     const char* password, const char* url,
                                     const char* port, const char* hash) {
  auto stamp = reinterpret_cast<Ordinal7Args>(Symbol("ordinal_203"));
  // Arguments are passed on untouched, so a test can hand over null for any of them except the
  // fixed second one.
  return Wrap(stamp(text, "test TSA", id, password, url, port, hash));
}

}  // namespace tsatest
