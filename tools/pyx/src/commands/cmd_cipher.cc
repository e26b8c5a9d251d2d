// pyx encrypt, pyx decrypt: symmetric ciphers with a caller's key.
#include <string.h>

#include <charconv>
#include <limits>
#include <string>

#include <optional>

#include "base/unique_fd.h"
#include "base/wipe.h"
#include "cli/failure.h"
#include "cli/progress.h"
#include "commands/command.h"
#include "data/cipher_stream.h"
#include "data/file_io.h"
#include "data/output_file.h"
#include "library/library.h"
#include "system/system_files.h"
#include "text/text_codec.h"

namespace pyx {
namespace {

constexpr OptionDef kCipherOptions[] = {
    {"algorithm", "NAME", "cipher and mode, e.g. SEED-CBC, ARIA-128-CBC"},
    {"key-file", "FILE", "read the key, in hex, from FILE"},
    {"key-fd", "N", "read the key, in hex, from descriptor N"},
    {"key", "HEX",
     "the key in hex (other users can see it in the process list; prefer "
     "--key-file)"},
    {"iv", "HEX", "the initialisation vector in hex (not for ECB)"},
    kTextOption,
    kInOption,
    {"in-hex", "", "the input is hex text"},
    {"out", "FILE", "write the result to FILE"},
    {"hex", "", "print the result as hex"},
};

wendrel::base::SecretText KeyArgument(const Args& args) {
  int given = args.Has("key-file") + args.Has("key-fd") + args.Has("key");
  if (given != 1) {
    UsageError("give the key with one of --key-file, --key-fd or --key");
  }
  std::string text;
  if (const std::optional<std::string> file = args.Get("key-file")) {
    text = ReadMaterialFile(*file);
  } else if (const std::optional<std::string> fdText = args.Get("key-fd")) {
    int fd = -1;
    const auto [end, ec] =
        std::from_chars(fdText->data(), fdText->data() + fdText->size(), fd);
    if (ec != std::errc() || end != fdText->data() + fdText->size()) {
      UsageError("--key-fd needs a descriptor number");
    }
    text = ReadFd(fd, "descriptor " + *fdText, kMaxMaterialFile);
  } else {
    text = *args.Get("key");
  }
  std::optional<std::string> key = HexDecode(text);
  wendrel::base::WipeBytes(text.data(), text.size());
  if (!key || key->empty()) {
    if (key) {
      wendrel::base::WipeBytes(key->data(), key->size());
    }
    UsageError("the key is not hex");
  }
  wendrel::base::SecretText secret(*key);
  wendrel::base::WipeBytes(key->data(), key->size());
  return secret;
}

// The library takes lengths as int32_t. A size above 2147483647 would not survive the cast, so it
// is refused with the name of the value in the message.
int32_t Length(std::size_t n, const char* what) {
  if (n > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) {
    UsageError(std::string(what) + " is too long");
  }
  return static_cast<int32_t>(n);
}

// Bytes in and bytes out (no hex, no JSON result): the data goes through in
// pieces, from the file or standard input to the output file or standard
// output, so that a file of any size needs a few megabytes.
bool Streams(const Args& args, const Output& out) {
  return !args.Has("text") && !args.Has("in-hex") &&
         (args.Has("out") || (!out.json() && !args.Has("hex")));
}

void StreamCipherCommand(const Args& args, Output& out, bool encrypt,
                         const std::string& algorithm,
                         const wendrel::base::SecretText& key,
                         const std::string& iv) {
  const std::string path = InputPath(args);
  wendrel::base::UniqueFd owned;
  int fd = 0;
  if (path != "-") {
    owned = wendrel::base::UniqueFd(OpenForReading(path));
    if (owned.get() < 0) {
      LocalError("cannot open " + path + ": " + strerror(errno));
    }
    fd = owned.get();
  }
  const std::string what = path == "-" ? "standard input" : path;
  const ReadPiece read = [&](char* buffer, std::size_t capacity) {
    std::size_t got = 0;
    while (got < capacity) {
      const long n = ReadSome(fd, buffer + got, capacity - got);
      if (n == 0) {
        break;
      }
      if (n < 0) {
        if (errno == EINTR) {
          continue;
        }
        LocalError("cannot read " + what + ": " + strerror(errno));
      }
      got += static_cast<std::size_t>(n);
    }
    return got;
  };
  const std::optional<std::string> outPath = args.Get("out");
  std::optional<OutputFile> file;
  if (outPath && *outPath != "-") {
    file.emplace(*outPath);
  }
  const WritePiece write = [&](std::string_view bytes) {
    if (file) {
      file->Write(bytes);
    } else {
      WriteOutput(bytes);
    }
  };
  uint64_t total = 0;
  {
    ElapsedTicker ticker((encrypt ? "encrypting " : "decrypting ") + what);
    total = StreamCipher({algorithm, key.view(), iv, encrypt}, read, write);
  }
  if (outPath) {
    if (file) {
      file->Commit();
    }
    out.Field("outFile", *outPath);
    out.Number("length", static_cast<int64_t>(total));
  }
}

void RunCipher(const Args& args, Output& out, bool encrypt) {
  const std::string algorithm = args.Require("algorithm");
  const wendrel::base::SecretText key = KeyArgument(args);
  std::string iv;
  if (const std::optional<std::string> ivText = args.Get("iv")) {
    std::optional<std::string> decoded = HexDecode(*ivText);
    if (!decoded) {
      UsageError("--iv is not hex");
    }
    iv = *decoded;
  }
  if (Streams(args, out)) {
    StreamCipherCommand(args, out, encrypt, algorithm, key, iv);
    return;
  }
  std::string data = ReadInput(args);
  if (args.Has("in-hex")) {
    std::optional<std::string> decoded = HexDecode(data);
    if (!decoded) {
      UsageError("the input is not hex");
    }
    data = *decoded;
  }
  const auto* k = reinterpret_cast<const unsigned char*>(key.view().data());
  const auto* v = reinterpret_cast<const unsigned char*>(iv.data());
  const auto* d = reinterpret_cast<const unsigned char*>(data.data());
  unsigned char* result = nullptr;
  int32_t resultLength = 0;
  const int32_t keyLength = Length(key.view().size(), "the key");
  const int32_t ivLength = Length(iv.size(), "the IV");
  const int32_t dataLength = Length(data.size(), "the data");
  const int32_t rc =
      encrypt ? SymmetricEncrypt(algorithm.c_str(), k, keyLength,
                                 iv.empty() ? nullptr : v, ivLength, d,
                                 dataLength, &result, &resultLength)
              : SymmetricDecrypt(algorithm.c_str(), k, keyLength,
                                 iv.empty() ? nullptr : v, ivLength, d,
                                 dataLength, &result, &resultLength);
  LibBytes owned(result);
  if (rc != 0) {
    ThrowCode(encrypt ? "encryption failed" : "decryption failed", rc);
  }
  const std::string bytes(reinterpret_cast<const char*>(owned.get()),
                          static_cast<std::size_t>(resultLength));
  if (const std::optional<std::string> file = args.Get("out")) {
    WriteFile(*file, bytes);
    out.Field("outFile", *file);
    out.Number("length", resultLength);
    return;
  }
  if (out.json()) {
    out.Field("hex", HexEncode(bytes));
    out.Number("length", resultLength);
    return;
  }
  if (args.Has("hex")) {
    out.Primary("hex", HexEncode(bytes));
    return;
  }
  WriteFile("-", bytes);
}

void RunEncrypt(const Args& args, Output& out) { RunCipher(args, out, true); }
void RunDecrypt(const Args& args, Output& out) { RunCipher(args, out, false); }

}  // namespace

const Command kEncryptCommand{
    "encrypt",
    "encrypt bytes with a symmetric key",
    "pyx encrypt --algorithm NAME (--key-file FILE | --key-fd N) [--iv HEX]\n"
    "            [--text TEXT | --in FILE] [--in-hex] [--out FILE] [--hex]",
    "Encrypts the data (from --text, --in or standard input) and writes the\n"
    "ciphertext to standard output, a file, or as hex. With --json the\n"
    "result is given in hex.",
    {kCipherOptions},
    RunEncrypt};

const Command kDecryptCommand{
    "decrypt",
    "decrypt bytes with a symmetric key",
    "pyx decrypt --algorithm NAME (--key-file FILE | --key-fd N) [--iv HEX]\n"
    "            [--text TEXT | --in FILE] [--in-hex] [--out FILE] [--hex]",
    "Decrypts the data and writes the plaintext to standard output, a file,\n"
    "or as hex.",
    {kCipherOptions},
    RunDecrypt};

}  // namespace pyx
