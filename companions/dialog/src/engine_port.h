// What the chooser needs from the Engine. The Dialog library reaches the
// Engine only through the callbacks the host library registered; this
// interface keeps the chooser independent of that plumbing.
#ifndef TAVLO_DIALOG_ENGINE_PORT_H_
#define TAVLO_DIALOG_ENGINE_PORT_H_

#include <optional>
#include <string>
#include <string_view>

#include "cert_entry.h"
#include "secret.h"

namespace tavlo {

// Why a certificate could not be loaded, as far as the chooser must tell
// the user apart.
enum class LoadFailure {
  kNone,
  kWrongPassword,  // ask again
  kExpired,        // the right password, but expired ones are refused
  kUnreadableKey,  // the key file is damaged, unreadable or unsupported
  kUnreadableCert,
  kUnknown,
};

// The failure kind of an Engine error number.
LoadFailure ClassifyLoadFailure(std::string_view engineCode);

struct LoadResult {
  std::optional<std::string> certID;  // set on success
  LoadFailure failure = LoadFailure::kNone;
  std::string error;  // the Engine's words otherwise
};

class EnginePort {
 public:
  virtual ~EnginePort() = default;
  // Passes the allow-expired value on to the Engine.
  virtual void SetAllowExpired(std::string_view value) = 0;
  // Lists the certificates of the user's certificate folders.
  virtual CertList ListCertificates() = 0;
  // Loads a certificate and its key; the Engine then holds the identifier.
  virtual LoadResult Load(const CertEntry& cert,
                          const SecretBuffer& password) = 0;
  // Drops an identifier the chooser cannot hand back.
  virtual void Release(const std::string& certID) = 0;
};

}  // namespace tavlo

#endif  // TAVLO_DIALOG_ENGINE_PORT_H_
