// pyx timestamp: an RFC 3161 time-stamp of a text from the TSA server.
#include <string>

#include "command.h"
#include "config_files.h"
#include "config_place.h"
#include "failure.h"
#include "io.h"
#include "library.h"
#include "password.h"
#include "temp_dir.h"
#include "text_codec.h"

namespace pyx {
namespace {

constexpr OptionDef kTimestampOptions[] = {
    kTextOption,
    kInOption,
    {"out", "FILE", "write the DER time-stamp response to FILE"},
    {"tsa-file", "FILE", "the TSA list to use (tsa.ini or tsa_SUFFIX.ini)"},
    {"tsa-folder", "DIR", "the folder of the TSA list"},
    {"tsa-suffix", "TEXT", "the TSA list's suffix"},
    {"url", "URL", "ask this server instead of a TSA list"},
    {"port", "PORT", "its port"},
    {"hash", "NAME", "hash algorithm (default SHA256)"},
    {"user", "ID", "account at the server"},
    kPasswordFileOption,
    kPasswordFdOption,
};

// Chooses a TSA list, or builds one for --url, then loads it and asks for the time-stamp.
// GenerateTSA receives only the text, so the server has to be set up before it is called.
void RunTimestamp(const Args& args, Output& out) {
  const std::string data = ReadInput(args);
  // The text is passed as a C string, which would end at the first NUL, so only part of such data
  // would be stamped.
  if (data.empty() || data.find('\0') != std::string::npos) {
    UsageError("the text to time-stamp must be non-empty and hold no NUL");
  }
  // Declared outside the branch so that the folder still exists when LoadTsa and GenerateTSA run
  // below. It stays empty when --url is not given.
  std::optional<TempDir> scratch;
  if (const std::optional<std::string> url = args.Get("url")) {
    // With --url the list is the one written below, so a list named by the user would have no
    // effect.
    if (args.Has("tsa-file") || args.Has("tsa-folder")) {
      UsageError("--url names the server; drop the TSA list options");
    }
    // The library reads servers only from a TSA list: write one for this
    // run, in a private folder that goes away afterwards.
    scratch.emplace("pyx-tsa");
    TsaServerValues s;
    s.url = *url;
    // A server given by --url has no default port; without --port the command stops before
    // anything is saved.
    s.port = args.Require("port");
    s.name = s.url;
    s.hash = args.Get("hash").value_or("SHA256");
    s.user = args.Get("user").value_or("");
    // A password is read only when an account is named, so a server without accounts never causes
    // a prompt.
    if (!s.user.empty()) {
      s.password =
          ReadPassword(args, "Password of " + s.user + " at the TSA: ");
    }
    ConfigPlace place;
    place.folder = scratch->path();
    // The place has to be set before SaveTsa, which is given no path. LoadTsa further down then
    // reads the list from this same place.
    UseTsaPlace(place);
    SaveTsa(s);
  } else {
    UseTsaPlace(
        PlaceFromArgs(args, "tsa", "tsa-file", "tsa-folder", "tsa-suffix"));
  }
  // Shared by both branches: the list is either the user's or the one just written.
  LoadTsa();
  LibText response(GenerateTSA(data.c_str()));
  if (!response) {
    ThrowLastError("no time-stamp");
  }
  const std::string b64 = Str(response);
  if (const std::optional<std::string> file = args.Get("out")) {
    // The response arrives as Base64 and the file is to hold DER. Decoding is checked before
    // WriteFile, so a response that does not decode leaves an existing file untouched.
    const std::optional<std::string> der = Base64Decode(b64);
    if (!der) {
      LocalError("the time-stamp response is not Base64");
    }
    WriteFile(*file, *der);
    out.Field("responseFile", *file);
    return;
  }
  out.Primary("timeStampResp", b64);
}

}  // namespace

const Command kTimestampCommand{
    "timestamp",
    "get an RFC 3161 time-stamp of a text",
    "pyx timestamp [--text TEXT | --in FILE] [--out FILE]\n"
    "              (--tsa-file FILE | --tsa-folder DIR [--tsa-suffix TEXT] |\n"
    "               --url URL --port PORT [--hash NAME] [--user ID "
    "--password-file FILE])",
    "Asks the default server of a TSA list (or the server given with --url)\n"
    "for a time-stamp of the text and prints the response in Base64, or\n"
    "writes it as DER with --out. Without a list or --url the library's\n"
    "default TSA list is used.",
    {kTimestampOptions},
    RunTimestamp};

}  // namespace pyx
