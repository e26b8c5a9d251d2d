// The charset settings: which code page the caller's texts arrive in and
// which the returned texts leave in.
#ifndef WENDREL_BRIDGE_CHARSET_H_
#define WENDREL_BRIDGE_CHARSET_H_

#include <cstdint>
#include <string_view>

namespace wendrel {

// The answer of the environment request.
inline constexpr std::string_view kEnvironmentAnswer =
    "{\"setEnvironment\" : \"true\"}";

// 51949 for "EUC-KR", "euc-kr", "EUCKR", "euckr"; 65001 for anything else
// (the UTF-8 names and every unknown name alike).
int32_t CodePageOfCharset(std::string_view name);

// Sets both code pages through the environment request: 0, 1001 without a
// bridge, 1010 without an Engine, 1050 for a null name.
int32_t SetCharset(const char* inCharset, const char* outCharset);

}  // namespace wendrel

#endif  // WENDREL_BRIDGE_CHARSET_H_
