// The Base64 coder's paths by name, for the tests that hold every vector
// path to the scalar one and for the benchmarks that say which one ran.
// Everything else calls the functions of base64.h, which take the best
// path the processor has.
#ifndef WENDREL_BASE_BASE64_PATHS_H_
#define WENDREL_BASE_BASE64_PATHS_H_

#include <cstddef>
#include <optional>
#include <string_view>

#include "base/base64.h"

namespace wendrel::base {

enum class Base64Path { kScalar, kSsse3, kAvx2, kAvx512Vbmi };

inline constexpr Base64Path kAllBase64Paths[] = {
    Base64Path::kScalar, Base64Path::kSsse3, Base64Path::kAvx2,
    Base64Path::kAvx512Vbmi};

// Whether this build and this processor (and its system, which must save
// the wider registers) can run the path. The scalar one always can.
bool Base64PathAvailable(Base64Path path);
// The path the functions of base64.h take: the widest available one.
Base64Path ChosenBase64Path();
// "scalar", "SSSE3", "AVX2", "AVX-512 VBMI".
std::string_view Base64PathName(Base64Path path);

// The functions of base64.h on a given path, which must be available.
void Base64EncodeIntoWith(Base64Path path, const unsigned char* data,
                          std::size_t size, char* out);
void EncodeBase64InPlaceWith(Base64Path path, unsigned char* buffer,
                             std::size_t size);
std::optional<std::size_t> Base64DecodeIntoWith(Base64Path path,
                                                std::string_view text,
                                                unsigned char* out,
                                                const Base64Rules& rules);

}  // namespace wendrel::base

#endif  // WENDREL_BASE_BASE64_PATHS_H_
