// Random sequences of exports with random arguments against the recording
// Engine with random answers: whatever the order, the arguments and the
// Engine say, no export crashes, leaks or reads out of bounds, and each
// keeps its promises about results: a text handed out is never empty, a
// text handed out comes with code 0, a failed cipher call leaves its out
// arguments alone, the yes/no exports answer 0 or 1, and the last-error
// message is always there.
//
// Files only ever land in a scratch folder: folder arguments are made
// inside it, $HOME points into it, and the one default location outside the
// home folder (the TSA list's second one, under /opt) is never asked for.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "byte_reader.h"
#include "fuzz_check.h"
#include "fuzz_target.h"
#include "scratch_folder.h"
#include "wendrelPyx.h"

namespace {

using wendrel::fuzz::ByteReader;

struct Companions {
  void (*setAnswer)(int, const char*) = nullptr;
  void (*setAnswerBytes)(int, const char*, size_t) = nullptr;
  void (*resetEngine)() = nullptr;
  void (*resetDialog)() = nullptr;
  void (*setChoice)(const char*) = nullptr;
  void* (*callback)(int) = nullptr;
};

Companions& companions() {
  static Companions c;
  return c;
}

template <typename T>
void Resolve(void* handle, const char* name, T* out) {
  *out = reinterpret_cast<T>(dlsym(handle, name));
  if (*out == nullptr) {
    std::fprintf(stderr, "the recording companion lacks %s\n", name);
    std::abort();
  }
}

constexpr int kOrdinals[] = {2,  3,  4,  5,  8,  9,  11,  12,  38,  39,  40,
                             41, 42, 43, 67, 77, 82, 203, 204, 205, 206, 207};
constexpr int kOrdinalCount = sizeof kOrdinals / sizeof kOrdinals[0];

constexpr const char* kMembers[] = {"setCommonInfo",
                                    "LOCALE",
                                    "initCert",
                                    "isLoadedCert",
                                    "certificates",
                                    "certID",
                                    "releaseCert",
                                    "policy",
                                    "certPEM",
                                    "validateFrom",
                                    "generateSignatureData",
                                    "verifySignatureData",
                                    "verifySignatureDataEx",
                                    "generateSignatureFile",
                                    "verifySignatureFile",
                                    "generatePKCS7SignedData",
                                    "verifyPKCS7SignedData",
                                    "validateCert",
                                    "TimeStampResp",
                                    "allowExpiredCert",
                                    "symmetricEncryptWithKeyIV",
                                    "symmetricDecryptWithKeyIV",
                                    "ERROR_CODE",
                                    "singature"};
constexpr uint32_t kMemberCount = sizeof kMembers / sizeof kMembers[0];

// Texts that get past the first checks of the exports, so that sequences
// reach the Engine and the files, not only the argument checks.
constexpr const char* kTexts[] = {
    "SHA256withRSA",
    "AES-128-CBC",
    "SEED-ECB",
    "DES-CBC",
    "ARIA-OFB",
    "seed-cbc",
    "TRUE",
    "FALSE",
    "ANY|",
    "1.2.410.200004.5.2.1.2|1.2.3",
    "UTF-8",
    "EUC-KR",
    "stub-cert-id",
    "policy",
    "validateTo",
    "Y",
    "-----BEGIN CERTIFICATE-----\r\nQ0VS\nVA==\n-----END CERTIFICATE-----\n",
    "-----BEGIN PKCS7-----\nUEtDUzc=\n-----END PKCS7-----",
    "\xEC\xA0\x84\xEC\x9E\x90\xEC\x84\x9C\xEB\xAA\x85",  // UTF-8 Hangul
    "\xC0\xFC\xC0\xDA\xBC\xAD\xB8\xED",                  // EUC-KR Hangul
    "\xFF\xFE\x80",
    "Server_Info",
    "Server_1",
    "CERTIFICATE",
    "Count",
    "Default",
    "1",
    "anyView",
    "allowExpired"};
constexpr uint32_t kTextCount = sizeof kTexts / sizeof kTexts[0];

// Keeps the texts of one input alive while the exports may hold pointers.
class Arguments {
 public:
  explicit Arguments(ByteReader& input) : input_(input) {}

  // Null, empty, a known text or bytes of the input's own.
  const char* Text() {
    switch (input_.Below(8)) {
      case 0:
        return nullptr;
      case 1:
        return "";
      case 2:
      case 3:
      case 4:
        return kTexts[input_.Below(kTextCount)];
      default:
        return Keep(input_.Text(64));
    }
  }
  // A folder inside the scratch folder (letters, digits and "/" only, so it
  // cannot climb out), or null or empty.
  const char* Folder() {
    switch (input_.Below(6)) {
      case 0:
        return nullptr;
      case 1:
        return "";
      default:
        break;
    }
    std::string folder = wendrel::fuzz::ScratchFolder() + "/";
    for (char c : input_.Text(12)) {
      static constexpr char kSafe[] = "abcdefghij0123456789/";
      folder.push_back(
          kSafe[static_cast<unsigned char>(c) % (sizeof kSafe - 1)]);
    }
    return Keep(folder);
  }
  // Any suffix without "/": the file stays in the folder it is given.
  const char* Suffix() {
    const char* text = Text();
    if (text == nullptr) {
      return nullptr;
    }
    std::string suffix = text;
    for (char& c : suffix) {
      if (c == '/') {
        c = '_';
      }
    }
    return Keep(suffix);
  }
  const char* Keep(std::string text) {
    texts_.push_back(std::move(text));
    return texts_.back().c_str();
  }

 private:
  ByteReader& input_;
  std::deque<std::string> texts_;
};

// An answer for the Engine: null, a success or error answer with a value
// from the input, or raw bytes (NUL included, as an Engine could send).
void SetRandomAnswer(ByteReader& input, Arguments& args) {
  const int ordinal = kOrdinals[input.Below(kOrdinalCount)];
  const Companions& c = companions();
  switch (input.Below(6)) {
    case 0:
      c.setAnswer(ordinal, nullptr);
      return;
    case 1: {
      std::string raw = input.Text(128);
      c.setAnswerBytes(ordinal, raw.data(), raw.size());
      return;
    }
    case 2: {
      std::string answer = "{\"ERROR_CODE\":\"" + input.Text(12) +
                           "\",\"ERROR_MESSAGE\":\"fuzz\"}";
      c.setAnswer(ordinal, answer.c_str());
      return;
    }
    case 3:
      // A bare identifier, as the loading entries answer.
      c.setAnswer(ordinal, args.Keep(input.Text(24)));
      return;
    default: {
      std::string value = input.Text(64);
      std::string answer =
          std::string("{\"") + kMembers[input.Below(kMemberCount)] + "\":";
      answer += input.Bool() ? "\"" + value + "\"}" : value + "}";
      c.setAnswer(ordinal, answer.c_str());
      return;
    }
  }
}

// Lengths around the cipher rules: the 16 of SEED, ARIA and AES, the 8 of a
// DES IV, the 45 and 18 that still fit the request's fields, and beyond.
int32_t Length(ByteReader& input) {
  static constexpr int32_t kLengths[] = {0,  1,  7,  8,  15, 16, 17, 18,
                                         19, 24, 32, 45, 46, -1, 64, 100};
  int32_t length = kLengths[input.Below(sizeof kLengths / sizeof kLengths[0])];
  if (input.Byte() == 0xFF) {
    length = INT32_MIN;
  }
  return length;
}

void CheckText(char* text, bool storesCode) {
  if (text != nullptr) {
    FUZZ_CHECK(text[0] != '\0');
    if (storesCode) {
      FUZZ_CHECK(GetLastErrorCode() == 0);
    }
  }
  MEMFree(text);
}

void RunCipher(ByteReader& input, Arguments& args, bool encrypt) {
  const char* algorithm = args.Text();
  const int32_t keyLength = Length(input);
  const int32_t ivLength = Length(input);
  const int32_t dataLength = Length(input);
  // Buffers hold exactly the length they come with: a caller that lies
  // about a length is outside any contract.
  std::vector<unsigned char> key(keyLength > 0 ? keyLength : 0);
  std::vector<unsigned char> iv(ivLength > 0 ? ivLength : 0);
  std::vector<unsigned char> data(dataLength > 0 ? dataLength : 0);
  for (auto* buffer : {&key, &iv, &data}) {
    for (unsigned char& b : *buffer) {
      b = input.Byte();
    }
  }
  const uint8_t nulls = input.Byte();
  unsigned char sentinel = 0;
  unsigned char* out = &sentinel;
  int32_t outLength = -7;
  auto pointer = [&](std::vector<unsigned char>& buffer, int bit) {
    return (nulls & (1 << bit)) != 0 ? nullptr : buffer.data();
  };
  auto run = encrypt ? &SymmetricEncrypt : &SymmetricDecrypt;
  const int32_t code =
      run(algorithm, pointer(key, 0), keyLength, pointer(iv, 1), ivLength,
          pointer(data, 2), dataLength, (nulls & 8) != 0 ? nullptr : &out,
          (nulls & 16) != 0 ? nullptr : &outLength);
  FUZZ_CHECK(code == GetLastErrorCode());
  if (code != 0) {
    FUZZ_CHECK(out == &sentinel && outLength == -7);
    return;
  }
  FUZZ_CHECK(out != nullptr && out != &sentinel && outLength > 0);
  MEMFree(out);
}

// Records of a save export, laid out exactly as the counts make it read.
struct Records {
  std::vector<ConfigRecord> records;
  std::vector<int32_t> counts;
  int32_t sectionCount = 0;
};

Records MakeRecords(ByteReader& input, Arguments& args) {
  Records r;
  r.sectionCount = static_cast<int32_t>(input.Below(6)) - 1;
  size_t needed = 0;
  size_t next = 0;
  for (int32_t i = 0; i < r.sectionCount; ++i) {
    int32_t count = static_cast<int32_t>(input.Below(8)) - 1;
    r.counts.push_back(count);
    needed = std::max(needed, next + 1);
    if (count > 0) {
      next += static_cast<size_t>(count);
      needed = std::max(needed, next);
    }
  }
  for (size_t i = 0; i < needed; ++i) {
    r.records.push_back({args.Text(), args.Text(), args.Text()});
  }
  return r;
}

template <typename Save>
void RunSave(ByteReader& input, Arguments& args, Save save) {
  Records r = MakeRecords(input, args);
  const uint8_t nulls = input.Byte();
  save((nulls & 1) != 0 || r.records.empty() ? nullptr : r.records.data(),
       r.sectionCount,
       (nulls & 2) != 0 || r.counts.empty() ? nullptr : r.counts.data());
}

// Calls one of the Dialog library's callbacks into the library, as the
// dialog does while the user chooses.
void RunCallback(ByteReader& input, Arguments& args) {
  // The recording Dialog numbers them from 1, in the order handed over.
  const int n = static_cast<int>(input.Below(4)) + 1;
  void* callback = companions().callback(n);
  if (callback == nullptr) {
    return;  // not registered: Initialize has not run
  }
  switch (n) {
    case 1:
      // The first callback's answer is the Engine's own: not released.
      reinterpret_cast<const char* (*)(const char*, const char*)>(callback)(
          args.Text(), args.Text());
      return;
    case 2:
      MEMFree(
          reinterpret_cast<char* (*)(const char*, const char*, const char*)>(
              callback)(args.Text(), args.Text(), args.Text()));
      return;
    default:
      MEMFree(reinterpret_cast<char* (*)(const char*)>(callback)(args.Text()));
      return;
  }
}

void RunOne(ByteReader& input, Arguments& args) {
  switch (input.Below(46)) {
    case 0:
      Initialize();
      break;
    case 1:
      Destroy();
      break;
    case 2:
      SetRandomAnswer(input, args);
      break;
    case 3:
      SetRandomAnswer(input, args);
      break;
    case 4:
      companions().setChoice(args.Text());
      break;
    case 5:
      SetCharset(args.Text(), args.Text());
      break;
    case 6:
      CheckText(LoadUserKeyCert(args.Text(), args.Text(), args.Text(),
                                args.Text(), args.Text()),
                true);
      break;
    case 7:
      UnloadUserKeyCert();
      break;
    case 8:
      CheckText(AllowExpiredCert(args.Text()), false);
      break;
    case 9:
      CheckText(LoadUserKeyCertDlg(), true);
      break;
    case 10: {
      int32_t loaded = IsLoadedCertID(args.Text());
      FUZZ_CHECK(loaded == 0 || loaded == 1);
      break;
    }
    case 11:
      CheckText(GetLoadedCertID(), true);
      break;
    case 12:
      CheckText(GetCertInfomation(args.Text()), true);
      break;
    case 13:
      CheckText(GetCertUserSign(), true);
      break;
    case 14:
      CheckText(GetCertUserKM(), true);
      break;
    case 15:
      CheckText(GetCertSubjectDN(), true);
      break;
    case 16:
      CheckText(GetCertUserKeyRNumber(), true);
      break;
    case 17:
      CheckText(GetCertSerialNumber(), true);
      break;
    case 18:
      CheckText(GetCertValidateFrom(), true);
      break;
    case 19:
      CheckText(GetCertValidateTo(), true);
      break;
    case 20:
      ValidateCertificate();
      break;
    case 21:
      CheckText(GenerateDigitalSignature(args.Text(), args.Text()), true);
      break;
    case 22:
      VerifyDigitalSignature(args.Text(), args.Text(), args.Text());
      break;
    case 23:
      VerifyDigitalSignatureEx(args.Text(), args.Text(), args.Text(),
                               args.Text());
      break;
    case 24:
      CheckText(GeneratePKCS7Signature(args.Text()), true);
      break;
    case 25:
      VerifyPKCS7Signature(args.Text());
      break;
    case 26:
      CheckText(GenerateDigitalSignatureFile(args.Text(), args.Text(),
                                             args.Text(), args.Text()),
                true);
      break;
    case 27:
      VerifyDigitalSignatureFile(args.Text(), args.Text(), args.Text());
      break;
    case 28:
      RunCipher(input, args, true);
      break;
    case 29:
      RunCipher(input, args, false);
      break;
    case 30:
      SetAllowedCert(args.Text());
      break;
    case 31: {
      int32_t allowed = IsAllowedCert();
      FUZZ_CHECK(allowed == 0 || allowed == 1);
      break;
    }
    case 32:
      CheckText(SetPolicyPath(args.Folder(), args.Suffix()), true);
      break;
    case 33:
      CheckText(SetPolicyDefaultPath(input.Int32(), args.Suffix()), true);
      break;
    case 34:
      RunSave(input, args, &SavePolicyFile);
      break;
    case 35:
      LoadPolicyFile();
      break;
    case 36:
      CheckText(SetTSAPath(args.Folder(), args.Suffix()), true);
      break;
    case 37: {
      // Index 1 is the folder under /opt: never written from a fuzz run.
      int32_t index = input.Int32();
      CheckText(SetTSADefaultPath(index == 1 ? 0 : index, args.Suffix()), true);
      break;
    }
    case 38:
      RunSave(input, args, &SaveTSAFile);
      break;
    case 39:
      LoadTSAFile();
      break;
    case 40:
      CheckText(GenerateTSA(args.Text()), true);
      break;
    case 41:
      RunCallback(input, args);
      break;
    case 42:
      GetLastErrorCode();
      break;
    default: {
      char* message = GetLastErrorMsg();
      FUZZ_CHECK(message != nullptr);
      MEMFree(message);
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  // The library's diagnostic lines would drown the fuzzer's own output.
  int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null >= 0) {
    dup2(null, STDOUT_FILENO);
    close(null);
  }
  setenv("HOME", (wendrel::fuzz::ScratchFolder() + "/home").c_str(), 1);
  // The library loads these same files on Initialize and so shares these
  // very objects with the fuzzer, which holds their controls.
  const std::string folder = WENDREL_FUZZ_COMPANIONS;
  void* engine =
      dlopen((folder + "/QorModule64.dll").c_str(), RTLD_NOW | RTLD_LOCAL);
  void* dialog =
      dlopen((folder + "/TavloDialog64.dll").c_str(), RTLD_NOW | RTLD_LOCAL);
  if (engine == nullptr || dialog == nullptr) {
    std::fprintf(stderr, "cannot load the recording companions: %s\n",
                 dlerror());
    std::abort();
  }
  Companions& c = companions();
  Resolve(engine, "stub_engine_set_answer", &c.setAnswer);
  Resolve(engine, "stub_engine_set_answer_bytes", &c.setAnswerBytes);
  Resolve(engine, "stub_engine_reset", &c.resetEngine);
  Resolve(dialog, "stub_dialog_reset", &c.resetDialog);
  Resolve(dialog, "stub_dialog_set_choice", &c.setChoice);
  Resolve(dialog, "stub_dialog_callback", &c.callback);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteReader input(data, size);
  Arguments args(input);
  const Companions& c = companions();
  c.resetEngine();
  c.resetDialog();
  wendrel::fuzz::EmptyScratchFolder();
  // Most sequences start initialised; the rest try everything without.
  if (input.Below(4) != 0) {
    Initialize();
  }
  for (int step = 0; step < 64 && !input.empty(); ++step) {
    RunOne(input, args);
  }
  // Every input leaves the library as it found it: nothing initialised.
  Destroy();
  return 0;
}
