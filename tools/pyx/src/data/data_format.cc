/*
 * Converts between the Base64 text used with the library and the forms a user reads or writes. On
 * the way in, ToBase64 follows --format or, without it, tries the forms in turn. On the way out,
 * WriteResult picks the destination and Render makes the bytes for a file or standard output,
 * while the JSON answer gets its text without Render. Bad user input ends in a usage Failure, a
 * result that does not decode in a local one.
 */
#include "data/data_format.h"

#include "cli/failure.h"
#include "data/file_io.h"
#include "text/text_codec.h"

namespace pyx {

bool HasFormat(const Args& args) { return args.Has("format"); }

DataFormat FormatOf(const Args& args, DataFormat fallback) {
  const std::optional<std::string> f = args.Get("format");
  if (!f) {
    return fallback;
  }
  if (*f == "base64") {
    return DataFormat::kBase64;
  }
  // "der" is a second name for raw. The comparison is exact, so "PEM" in capitals is refused.
  if (*f == "raw" || *f == "der") {
    return DataFormat::kRaw;
  }
  if (*f == "pem") {
    return DataFormat::kPem;
  }
  UsageError("--format takes base64, raw or pem, not \"" + *f + "\"");
}

std::string Render(std::string_view base64, DataFormat format,
                   std::string_view pemLabel) {
  switch (format) {
    case DataFormat::kRaw: {
      std::optional<std::string> raw = Base64Decode(base64);
      if (!raw) {
        LocalError("the Engine's result is not Base64");
      }
      return std::move(*raw);
    }
    case DataFormat::kPem:
      return PemArmour(base64, pemLabel);
    case DataFormat::kBase64:
      break;
  }
  // Only the Base64 form gets a newline here; raw bytes must go out unchanged, or a binary file
  // would be one byte too long.
  return std::string(base64) + "\n";
}

namespace {

std::string Trimmed(std::string_view s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' ||
                        s.back() == ' ' || s.back() == '\t')) {
    s.remove_suffix(1);
  }
  while (!s.empty() && (s.front() == '\n' || s.front() == '\r' ||
                        s.front() == ' ' || s.front() == '\t')) {
    s.remove_prefix(1);
  }
  return std::string(s);
}

// The Base64 body between the armour lines.
std::optional<std::string> PemBody(std::string_view text) {
  // Takes the first block only and skips any text before it. The label is neither checked nor
  // compared with that of the END line.
  const std::size_t begin = text.find("-----BEGIN ");
  if (begin == std::string_view::npos) {
    return std::nullopt;
  }
  const std::size_t bodyStart = text.find('\n', begin);
  const std::size_t end = text.find("-----END ", begin);
  // An END on the same line as BEGIN leaves no body between them, and the length computed below
  // would wrap round.
  if (bodyStart == std::string_view::npos || end == std::string_view::npos ||
      end < bodyStart) {
    return std::nullopt;
  }
  std::string body(text.substr(bodyStart + 1, end - bodyStart - 1));
  if (!Base64Decode(body)) {
    return std::nullopt;
  }
  // Drops the line breaks so that the body becomes one line: "QUJD" and "REVG" on two lines give
  // "QUJDREVG".
  std::string compact;
  for (char c : body) {
    if (c != '\n' && c != '\r' && c != ' ' && c != '\t') {
      compact += c;
    }
  }
  return compact;
}

}  // namespace

std::string ToBase64(std::string_view bytes, const Args& args,
                     std::string_view what) {
  const std::string name(what);
  if (!HasFormat(args)) {
    // PEM is tried first, then Base64, and what is neither counts as raw. Raw bytes that happen to
    // read as Base64 are therefore taken as text: the four bytes "ABCD" pass unchanged here, but
    // become "QUJDRA==" with --format raw.
    if (std::optional<std::string> body = PemBody(bytes)) {
      return *body;
    }
    const std::string text = Trimmed(bytes);
    // Input that is empty or only white space does not count as Base64 here and is encoded as raw
    // bytes.
    if (!text.empty() && Base64Decode(text)) {
      return text;
    }
    return Base64Encode(bytes);
  }
  switch (FormatOf(args, DataFormat::kBase64)) {
    case DataFormat::kRaw:
      return Base64Encode(bytes);
    case DataFormat::kPem:
      if (std::optional<std::string> body = PemBody(bytes)) {
        return *body;
      }
      UsageError("the " + name + " is not PEM (-----BEGIN ...-----)");
    case DataFormat::kBase64:
      break;
  }
  std::string text = Trimmed(bytes);
  if (text.empty() || !Base64Decode(text)) {
    UsageError("the " + name + " is not Base64 (use --format raw or pem)");
  }
  return text;
}

void WriteResult(const Args& args, Output& out, std::string_view base64,
                 DataFormat format, std::string_view pemLabel,
                 const std::string& key, const std::string& fileKey) {
  const std::optional<std::string> file = args.Get("out");
  if (file && *file != "-") {
    WriteFile(*file, Render(base64, format, pemLabel));
    // Reported only after WriteFile has returned; a failed write throws, so the answer does not
    // name a file that was not written.
    out.Field(fileKey, *file);
    return;
  }
  if (out.json()) {
    // Reached only without a file: raw output together with JSON works when --out names one, as
    // that case has returned above.
    if (format == DataFormat::kRaw) {
      UsageError("raw bytes cannot go into the JSON answer; add --out FILE");
    }
    // With --format pem the field holds the armoured text, otherwise the bare Base64 without a
    // newline.
    out.Primary(key, format == DataFormat::kPem
                         ? PemArmour(base64, pemLabel)
                         : std::string(base64));
    return;
  }
  WriteOutput(Render(base64, format, pemLabel));
}

}  // namespace pyx
