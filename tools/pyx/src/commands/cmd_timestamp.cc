// pyx timestamp: an RFC 3161 time-stamp of a text from the TSA server.
#include <string>

#include "cli/failure.h"
#include "commands/command.h"
#include "config/config_files.h"
#include "config/config_place.h"
#include "config/tsa_url.h"
#include "data/data_format.h"
#include "data/file_io.h"
#include "data/text_data.h"
#include "library/library.h"
#include "secrets/password.h"
#include "system/temp_dir.h"
#include "text/text_codec.h"

namespace pyx {
namespace {

// Two ways to name the server share this table: the tsa-* options point at an existing list, while
// url, port and user describe one server. RunTimestamp tells them apart by whether url is given.
constexpr OptionDef kTimestampOptions[] = {
    kTextOption,
    kInOption,
    kEncodingOption,
    kFormatOption,
    {"out", "FILE",
     "write the response to FILE (\"-\": standard output); DER unless "
     "--format says otherwise"},
    {"tsa-file", "FILE", "the TSA list to use (tsa.ini or tsa_SUFFIX.ini)"},
    {"tsa-folder", "DIR", "the folder of the TSA list"},
    {"tsa-suffix", "TEXT", "the TSA list's suffix"},
    {"url", "URL",
     "ask this server instead of a TSA list, e.g. http://tsa.example:8080/"},
    {"port", "PORT",
     "its port (default: the URL's, else 80 for http, 443 for https)"},
    {"hash", "NAME", "hash algorithm (default SHA256)"},
    {"user", "ID", "account at the server"},
    kPasswordFileOption,
    kPasswordFdOption,
};

void RunTimestamp(const Args& args, Output& out) {
  // Without --text, a missing --in means standard input just as "-" does. The check stands before
  // TextData, which would otherwise use up the input that the TSA list needs.
  if (args.Get("tsa-file") == "-" && !args.Has("text") &&
      args.Get("in").value_or("-") == "-") {
    UsageError(
        "standard input cannot carry both the TSA list and the text; give "
        "the text with --text or --in FILE");
  }
  const TextBytes data = TextData(args);
  if (data.empty()) {
    UsageError("the text to time-stamp is empty");
  }
  // Both are declared outside the branches because each may own the private folder holding the TSA
  // list, which has to last until LoadTsa has read it.
  std::optional<TempDir> scratch;
  ConfigPlace tsaList;
  if (const std::optional<std::string> url = args.Get("url")) {
    if (args.Has("tsa-file") || args.Has("tsa-folder")) {
      UsageError("--url names the server; drop the TSA list options");
    }
    // The library reads servers only from a TSA list: write one for this
    // run, in a private folder that goes away afterwards.
    scratch.emplace("pyx-tsa");
    TsaServerValues s;
    s.url = *url;
    s.port = TsaPort(s.url, args.Get("port"));
    s.name = s.url;
    s.hash = args.Get("hash").value_or("SHA256");
    s.user = args.Get("user").value_or("");
    // Without an account no password is asked for, and SaveTsa then leaves out both records.
    if (!s.user.empty()) {
      s.password =
          ReadPassword(args, "Password of " + s.user + " at the TSA: ");
    }
    ConfigPlace place;
    place.folder = scratch->path();
    // The order matters: SaveTsa writes to the place set here, and LoadTsa below reads the list
    // back from it.
    UseTsaPlace(place);
    SaveTsa(s);
  } else {
    if (args.Has("port") || args.Has("user")) {
      UsageError("--port and --user go with --url; a TSA list names them");
    }
    tsaList =
        PlaceFromArgs(args, "tsa", "tsa-file", "tsa-folder", "tsa-suffix");
    UseTsaPlace(tsaList);
  }
  LoadTsa();
  LibText response;
  {
    ExactBytesInput exact;
    response.reset(GenerateTSA(data.c_str()));
    if (!response) {
      ThrowLastError("no time-stamp");
    }
  }
  // A response file has always been DER, the form "openssl ts" reads.
  const DataFormat format =
      FormatOf(args, args.Has("out") ? DataFormat::kRaw : DataFormat::kBase64);
  // Without --format, --out gives raw DER, even for "-", and plain output gives Base64.
  WriteResult(args, out, Str(response), format, "TIMESTAMP RESPONSE",
              "timeStampResp", "responseFile");
}

}  // namespace

// opensLibrary and words keep their defaults, so the library is already open when RunTimestamp
// starts and any extra word is refused.
const Command kTimestampCommand{
    "timestamp",
    "get an RFC 3161 time-stamp of a text",
    "pyx timestamp [--text TEXT | --in FILE] [--out FILE]\n"
    "              (--tsa-file FILE | --tsa-folder DIR [--tsa-suffix TEXT] |\n"
    "               --url URL [--port PORT] [--hash NAME] [--user ID "
    "--password-file FILE])",
    "Asks the default server of a TSA list (or the server given with --url)\n"
    "for a time-stamp of the text and prints the response in Base64, or\n"
    "writes it as DER with --out. Without a list or --url the library's\n"
    "default TSA list is used.",
    {kTimestampOptions},
    RunTimestamp};

}  // namespace pyx
