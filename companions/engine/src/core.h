// Shared core of the reference Engine: answer buffers, the last failure kept
// for ordinal 67, and the store of loaded certificates and keys.
//
// Every entry returns a pointer into a thread-local answer buffer that stays
// valid until the next entry call on the same thread.
#ifndef QOR_ENGINE_CORE_H_
#define QOR_ENGINE_CORE_H_

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace qor {

// Stores `text` as this thread's answer and returns it.
const char* Answer(std::string text);

// {"<member>":"<value>"} with JSON escaping, stored as the answer.
const char* SuccessAnswer(std::string_view member, std::string_view value);

// {"ERROR_CODE":"<decimal code>","ERROR_MESSAGE":"<message>"}, stored as the
// answer and remembered as the last failure that ordinal 67 reports.
const char* ErrorAnswer(uint32_t code, std::string_view message);

// Remembers a failure for ordinal 67 without making it the answer (entries
// that answer null on failure, such as ordinal 207).
void RecordFailure(uint32_t code, std::string_view message);

// The signing certificate and key of a loaded identifier; null when the
// identifier is not loaded. Borrowed: valid until the identifier is
// released (ordinal 4 or 11) or the Engine unloads.
X509* LoadedSignCert(std::string_view certID);
EVP_PKEY* LoadedSignKey(std::string_view certID);

}  // namespace qor

#endif  // QOR_ENGINE_CORE_H_
