// Three things pyx needs that the library's exports do not offer: the
// certificate list of the user's store (Engine ordinal 8), the Engine's
// last failure (ordinal 67) and the validation of a certificate without its
// key (ordinal 83). pyx asks the Engine the library has already loaded from
// its folder; it never loads an Engine of its own.
#ifndef PYX_ENGINE_LINK_H_
#define PYX_ENGINE_LINK_H_

#include <optional>
#include <string>

namespace pyx {

// The folder of the library's real file (symbolic links resolved).
std::string LibraryFolder();

// The entry `ordinal` of the Engine the library loaded from its folder, or
// null when that Engine is not loaded or lacks the entry.
void* EngineEntry(int ordinal);

// The Engine's answer to ordinal 8 for the usual folders, or nothing when the
// Engine is not loaded or lacks the entry.
std::optional<std::string> EngineCertificateList();

// The Engine's answer to ordinal 67 on this thread, or nothing.
std::optional<std::string> EngineLastFailure();

// The Engine's answer to ordinal 83 for a certificate as Base64 DER or PEM
// (empty when the Engine answered null), or nothing when the Engine is not
// loaded or lacks the entry.
std::optional<std::string> EngineValidateCertificate(
    const std::string& certText);

}  // namespace pyx

#endif  // PYX_ENGINE_LINK_H_
