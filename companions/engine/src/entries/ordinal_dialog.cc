// The certificate list for the selection dialog (8). The dialog loads the
// chosen certificate with ordinal 9 and releases it with 11 (both beside
// ordinal 207 and 4 in ordinal_cert.cc).
#include <string>
#include <vector>

#include "certificates/npki_listing.h"
#include "core/answer.h"
#include "core/settings.h"
#include "entries/entries.h"
#include "entries/entry_support.h"

namespace qor {
namespace {

// `options` is reserved for later use; its content is ignored.
const char* ListEntry(const char* folder) {
  const std::string_view named = Text(folder);
  const bool explicitFolder = !named.empty();
  const std::vector<std::string> folders =
      explicitFolder ? std::vector<std::string>{std::string(named)}
                     : DefaultCertificateFolders();
  Expected<std::string> json = ListCertificatesJson(
      folders, PolicyFilter::FromSettings(), explicitFolder);
  if (!json) {
    return ErrorAnswer(json.failure());
  }
  return Answer(std::move(*json));
}

}  // namespace
}  // namespace qor

const char* ordinal_8(const char* folder, const char* /*options*/) {
  return qor::Guarded([&] {
    qor::Utf8AnswerScope utf8;
    return qor::ListEntry(folder);
  });
}
