// One convention for every signature, signed data and time-stamp response
// pyx reads or writes: Base64 (one line), raw binary, or PEM armour, chosen
// with --format; binary results may go to standard output.
#ifndef PYX_DATA_FORMAT_H_
#define PYX_DATA_FORMAT_H_

#include <string>
#include <string_view>

#include "cli/args.h"
#include "cli/output.h"

namespace pyx {

enum class DataFormat { kBase64, kRaw, kPem };

inline constexpr OptionDef kFormatOption{
    "format", "base64|raw|pem",
    "form of the signature read or written (default base64; reading "
    "without it recognises all three)"};

// The --format value, or `fallback` when it is not given.
DataFormat FormatOf(const Args& args, DataFormat fallback);
bool HasFormat(const Args& args);

// Bytes of `base64` (the Engine's text) in `format`, ready to be written.
std::string Render(std::string_view base64, DataFormat format,
                   std::string_view pemLabel);

// The Base64 text the library takes for `bytes` read in `format`; without
// --format, PEM, Base64 and raw bytes are told apart by their content. A
// usage Failure when the bytes are not of the named form.
std::string ToBase64(std::string_view bytes, const Args& args,
                     std::string_view what);

// Writes the result: to --out FILE ("-" is standard output), or to
// standard output. `key` names it in --json output, where it is always the
// Base64 text unless written to a file; `fileKey` names the file then.
void WriteResult(const Args& args, Output& out, std::string_view base64,
                 DataFormat format, std::string_view pemLabel,
                 const std::string& key, const std::string& fileKey);

}  // namespace pyx

#endif  // PYX_DATA_FORMAT_H_
