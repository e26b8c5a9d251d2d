// The Engine bridge: the two companion libraries, the table of Engine entries
// by ordinal, the code pages of the caller's texts and of returned texts, and
// one request wrapper per Engine operation.
#ifndef WENDREL_BRIDGE_QOR_MODULE_H_
#define WENDREL_BRIDGE_QOR_MODULE_H_

#include <json/value.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "bridge/ordinals.h"
#include "bridge/request_wrapper.h"
#include "common/encoding.h"
#include "common/result.h"
#include "platform/shared_library.h"

namespace wendrel {

// File names of the companion libraries, looked for in the library's folder.
inline constexpr char kEngineFileName[] = "QorModule64.dll";
inline constexpr char kDialogFileName[] = "TavloDialog64.dll";

// Results of LoadModules.
inline constexpr int kModulesLoaded = 0;
inline constexpr int kEngineNotLoaded = -1;
inline constexpr int kDialogNotLoaded = -2;

// Size of the path buffer the loader formats into, terminator included.
inline constexpr size_t kModulePathCapacity = 1024;

class qorModule {
 public:
  qorModule();
  ~qorModule();
  qorModule(const qorModule&) = delete;
  qorModule& operator=(const qorModule&) = delete;

  // A non-empty folder becomes moduleFolder; then LoadModules.
  int LoadFrom(std::string folder);
  // Loads whichever of the two libraries is not loaded yet: 0, or -1 when
  // the Engine did not load (the Dialog library is not tried), or -2 when
  // the Dialog library did not load. Each failure writes one line.
  int LoadModules();
  void ResolveEntries(const platform::SharedLibrary& engine);
  std::string GetFolder() const { return moduleFolder; }
  void SetFolder(std::string folder) { moduleFolder = std::move(folder); }
  void UnloadModules();

  // The Engine's entry for an ordinal; null without an Engine or entry.
  void* EngineEntry(int ordinal) const;
  void* DialogEntry(int ordinal) const;

  // Request wrappers. Each takes a request of text members and returns the
  // answer as a result buffer, or null when the answer is empty. Those that
  // take the caller's texts whose bytes matter (signed, verified,
  // time-stamped, paths, the key password) refuse a text that is too long or
  // does not convert exactly, without calling the Engine; the second form
  // then names its member in *refusedMember (left alone otherwise).
  ResultPtr SelectCertificate(const Json::Value& request);
  ResultPtr SetEnvironment(const Json::Value& request);
  ResultPtr SetCommonInfo(const Json::Value& request);
  ResultPtr InitCert(const Json::Value& request);
  ResultPtr SelectCertificateWithSave(const Json::Value& request);
  ResultPtr SelectCertificateWithSave(const Json::Value& request,
                   std::string_view* refusedMember);
  ResultPtr IsLoadedCert(const Json::Value& request);
  ResultPtr ViewCertInfomationWithVID(const Json::Value& request);
  ResultPtr GeneratePKCS7SignedData(const Json::Value& request);
  ResultPtr GeneratePKCS7SignedData(const Json::Value& request,
                   std::string_view* refusedMember);
  ResultPtr VerifyPKCS7SignedData(const Json::Value& request);
  ResultPtr GenerateSignatureData(const Json::Value& request);
  ResultPtr GenerateSignatureData(const Json::Value& request,
                   std::string_view* refusedMember);
  ResultPtr VerifySignatureData(const Json::Value& request);
  ResultPtr VerifySignatureData(const Json::Value& request,
                   std::string_view* refusedMember);
  ResultPtr VerifySignatureDataEx(const Json::Value& request);
  ResultPtr VerifySignatureDataEx(const Json::Value& request,
                   std::string_view* refusedMember);
  ResultPtr GenerateSignatureFile(const Json::Value& request);
  ResultPtr GenerateSignatureFile(const Json::Value& request,
                   std::string_view* refusedMember);
  ResultPtr VerifySignatureFile(const Json::Value& request);
  ResultPtr VerifySignatureFile(const Json::Value& request,
                   std::string_view* refusedMember);
  ResultPtr SymmetricEncryptData(const Json::Value& request);
  ResultPtr SymmetricDecryptData(const Json::Value& request);
  // With members whose texts are measured already (the data's Base64).
  ResultPtr SymmetricEncryptData(const Json::Value& request,
                                 std::span<const MeasuredMember> measured);
  ResultPtr SymmetricDecryptData(const Json::Value& request,
                                 std::span<const MeasuredMember> measured);
  ResultPtr ValidateCert(const Json::Value& request);
  ResultPtr GenerateTimeStamp(const Json::Value& request);
  ResultPtr GenerateTimeStamp(const Json::Value& request,
                   std::string_view* refusedMember);
  ResultPtr AllowExpiredCert(const Json::Value& request);

  // The answer of Engine ordinal 67, unconverted (null when it gives none);
  // notLoadedAnswer when the Engine lacks that entry.
  const char* EngineLastError() const;
  // A result buffer holding notLoadedAnswer.
  ResultPtr NotLoaded() const;

  platform::SharedLibrary engineModule;
  platform::SharedLibrary dialogModule;
  std::array<void*, kMaxEngineOrdinal + 1> engineEntries{};
  std::array<void*, 4> dialogEntries{};
  std::string notLoadedAnswer;
  int32_t inputCodePage = kCodePageEucKr;
  int32_t outputCodePage = kCodePageUtf8;
  std::string moduleFolder;

 private:
  int LoadOne(const char* fileName, platform::SharedLibrary* module);
};

}  // namespace wendrel

#endif  // WENDREL_BRIDGE_QOR_MODULE_H_
