/*
 * Judges a cipher request by its arguments, then by the lengths its algorithm text calls for, and
 * builds the Base64 texts the request carries. The checks share no state, and ciphers and modes
 * are found by substring search alone. SymmetricTexts relies on the first check: it searches the
 * algorithm text and casts keyLength to size_t untested, so a negative length would become a huge
 * size.
 */
#include "sign/symmetric_rules.h"

#include <cstddef>

#include "base/wipe.h"
#include "common/error_codes.h"
#include "sign/base64.h"

namespace wendrel {
namespace {

bool Names(std::string_view algorithm, std::string_view name) {
  return algorithm.find(name) != std::string_view::npos;
}

// Modes that chain blocks through an IV.
bool NamesChainingMode(std::string_view algorithm) {
  return Names(algorithm, "CBC") || Names(algorithm, "OFB") ||
         Names(algorithm, "CFB");
}

// The block size of the 128-bit ciphers; ECB requests carry a zero IV of
// this size.
constexpr size_t kZeroIVSize = 16;

}  // namespace

int32_t CheckSymmetricArguments(SymmetricDirection direction,
                                const SymmetricArguments& arguments,
                                const void* out, const void* outLength) {
  // The null test must come before the read of the first character.
  if (arguments.algorithm == nullptr || arguments.algorithm[0] == '\0' ||
      arguments.key == nullptr || arguments.keyLength < 1 ||
      arguments.data == nullptr || arguments.dataLength < 0 || out == nullptr ||
      outLength == nullptr) {
    return kNullArgument;
  }
  if (direction == SymmetricDirection::kDecrypt && arguments.dataLength == 0) {
    return kNullArgument;
  }
  return kSuccess;
}

int32_t CheckSymmetricLengths(std::string_view algorithm, int32_t keyLength,
                              int32_t ivLength) {
  const bool chaining = NamesChainingMode(algorithm);
  if (Names(algorithm, "SEED") || Names(algorithm, "ARIA") ||
      Names(algorithm, "AES")) {
    if (keyLength != 16) {
      return kInvalidArgument;
    }
    if (chaining && ivLength != 16) {
      return kInvalidArgument;
    }
  }
  // Only the IV is judged for DES: "DES/CBC" with a 16-byte IV is refused, while "DES/ECB" passes
  // with any key and IV length.
  if (Names(algorithm, "DES") && chaining && ivLength != 8) {
    return kInvalidArgument;
  }
  return kSuccess;
}

SymmetricTexts::SymmetricTexts(const SymmetricArguments& arguments) {
  const auto keySize = static_cast<size_t>(arguments.keyLength);
  // Sized first and encoded in place, so no temporary string holds key text that the destructor
  // would not wipe. A 16-byte key gives 24 characters.
  key_.resize(Base64EncodedSize(keySize));
  Base64EncodeInto(arguments.key, keySize, key_.data());
  if (Names(arguments.algorithm, "ECB")) {
    static constexpr unsigned char kZeroIV[kZeroIVSize] = {};
    iv_ = Base64Encode(kZeroIV, kZeroIVSize);
  } else if (arguments.iv != nullptr && arguments.ivLength >= 1) {
    iv_ = Base64Encode(arguments.iv, static_cast<size_t>(arguments.ivLength));
  }
  if (arguments.dataLength >= 1) {
    const auto size = static_cast<size_t>(arguments.dataLength);
    dataSize_ = Base64EncodedSize(size);
    data_.reset(new char[dataSize_ + 1]);
    Base64EncodeInto(arguments.data, size, data_.get());
    // dataSize_ leaves out this terminator, so data() views the Base64 text alone.
    data_[dataSize_] = '\0';
  }
}

SymmetricTexts::~SymmetricTexts() { base::WipeBytes(key_.data(), key_.size()); }

}  // namespace wendrel
