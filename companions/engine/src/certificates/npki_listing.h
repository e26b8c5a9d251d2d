// The certificate list of ordinal 8: certificates stored as
// <folder>/<issuer>/USER/<subject>/signCert.der with signPri.key beside it.
#ifndef QOR_ENGINE_NPKI_LISTING_H_
#define QOR_ENGINE_NPKI_LISTING_H_

#include <string>
#include <vector>

#include "core/expected.h"
#include "core/settings.h"

namespace qor {

// The folders listed when the caller names none: the system's certificate
// folders ($HOME/NPKI, with $HOME when it is an absolute path, else the home
// folder of the password database; on Windows the profile's
// AppData\LocalLow\NPKI, then the program files' NPKI), then $QOR_NPKI_DIR
// when set.
std::vector<std::string> DefaultCertificateFolders();

// {"certificates":[...]} for the certificates under `folders` that `filter`
// accepts, sorted by certificate path. A folder that cannot be read is an
// error (kFolderUnreadable) only when `strict`; otherwise it is skipped.
// Unreadable certificates and certificates without a key file are skipped.
Expected<std::string> ListCertificatesJson(
    const std::vector<std::string>& folders, const PolicyFilter& filter,
    bool strict);

}  // namespace qor

#endif  // QOR_ENGINE_NPKI_LISTING_H_
