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
#include <initializer_list>
#include <string>
#include <string_view>

#include "core/bytes.h"

namespace qor {

// True once the Engine's process-wide state is being torn down (the process
// exits or the Engine unloads). From then on every entry answers
// kShutDownAnswer, or null where null is its failure, without touching that
// state or OpenSSL: a host's exit handler or the calling library's unload
// handler may still call in after the Engine's statics are destroyed.
bool EngineShutDown() noexcept;
void MarkEngineShutDown() noexcept;

// Stores `text` as this thread's answer and returns it.
const char* Answer(std::string text);

// {"<member>":"<value>"} with JSON escaping, stored as the answer.
const char* SuccessAnswer(std::string_view member, std::string_view value);
// {"<member>":"<Base64 of bytes>"}, built in one buffer of its final size:
// signed data and cipher texts are as large as the caller's data, and a
// Base64 copy beside the answer would double what they cost.
const char* SuccessAnswerBase64(std::string_view member, ByteView bytes);
// The same for bytes that lie in pieces: the Base64 of their concatenation,
// without joining them first (signed data is its framing around the
// caller's own content).
const char* SuccessAnswerBase64(std::string_view member,
                                std::initializer_list<ByteView> pieces);

// An answer {"<member>":"<Base64>"} built in the thread's answer storage,
// for megabytes of binary data: the bytes are written into the place their
// text will take, encoded there, and the storage is kept for the thread's
// next answer of the kind, so that a run of calls of one size reuses one
// buffer instead of fresh pages each time. Usage: room = Begin(member,
// bytes); write up to `bytes` bytes at room; Finish(member, written).
// Begin ends the thread's previous answer. Or write there the Base64 text
// itself, Base64EncodedLength(bytes) characters at most, and end with
// FinishEncoded(member, characters written).
class Base64AnswerBuilder {
 public:
  static unsigned char* Begin(std::string_view member, std::size_t bytes);
  static const char* Finish(std::string_view member, std::size_t written);
  static const char* FinishEncoded(std::string_view member,
                                   std::size_t characters);
};

// Whether `p` points into this thread's current answer: such an argument
// must be read before the next answer is begun.
bool InCurrentAnswer(const void* p);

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

// The signing certificate of a loaded identifier with a reference of its own
// (free it with X509_free); null when the identifier is not loaded. Unlike
// LoadedSignCert, safe against another thread releasing the identifier.
X509* AcquireSignCert(std::string_view certID);

// The Engine's own OpenSSL library context, holding the default and the
// legacy providers (SEED and single DES live in the legacy one). Objects the
// Engine creates belong to it; it never touches the host's default context,
// and it is freed when the Engine unloads. Never null once created; creation
// failure (no default provider) yields null.
OSSL_LIB_CTX* LibraryContext();

// The same context without asking for the legacy provider, which is loaded
// only on first need (it costs a module load and larger algorithm tables in
// every process). For work that the default provider alone serves (key and
// certificate decoding, RSA and EC keys, SHA digests, PBKDF2, random bytes),
// and for fetches through FetchCipher and FetchDigest, which load the legacy
// provider themselves when a name is missing.
OSSL_LIB_CTX* DefaultProvidersContext();

// Makes the legacy provider's algorithms available in the context, loading
// the provider on the first call (once, whichever thread calls first; the
// others wait for it). True when the provider is loaded.
bool LoadLegacyProvider();
// True once the legacy provider is loaded; never loads it.
bool LegacyProviderLoaded();

}  // namespace qor

// Entries are the only symbols the Engine exports: everything else is built
// hidden. Declaring an entry here gives its definition default visibility even
// when the defining file does not repeat the attribute.
#define QOR_ENGINE_EXPORT extern "C" __attribute__((visibility("default")))

QOR_ENGINE_EXPORT const char* ordinal_82(const char* certID);
// Not called by the library: validates a certificate given as Base64 DER or
// PEM, for tools that check a signer's certificate without its key.
QOR_ENGINE_EXPORT const char* ordinal_83(const char* cert);
QOR_ENGINE_EXPORT const char* ordinal_203(const char* plainText,
                                          const char* name, const char* id,
                                          const char* passwd, const char* url,
                                          const char* port,
                                          const char* hashAlgo);

#endif  // QOR_ENGINE_CORE_H_
