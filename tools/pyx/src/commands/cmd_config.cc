// pyx policy save|load, pyx tsa save|load: the two configuration files.
#include <string>

#include "cli/failure.h"
#include "commands/command.h"
#include "config/config_files.h"
#include "config/config_place.h"
#include "config/tsa_url.h"
#include "library/library.h"
#include "secrets/password.h"

namespace pyx {
namespace {

// The place options are spelled as the other commands spell them
// (--policy-file, timestamp's --tsa-file); --file, --folder and --suffix
// came first and stay.
constexpr OptionDef kPolicyPlaceOptions[] = {
    {"policy-file", "FILE", "the file (policy.ini or policy_SUFFIX.ini)"},
    {"policy-folder", "DIR", "the folder of the file (default: the library's)"},
    {"policy-suffix", "TEXT", "the file name's suffix"},
    {"file", "FILE", "", "policy-file"},
    {"folder", "DIR", "", "policy-folder"},
    {"suffix", "TEXT", "", "policy-suffix"},
};

constexpr OptionDef kTsaPlaceOptions[] = {
    {"tsa-file", "FILE", "the file (tsa.ini or tsa_SUFFIX.ini)"},
    {"tsa-folder", "DIR", "the folder of the file (default: the library's)"},
    {"tsa-suffix", "TEXT", "the file name's suffix"},
    {"file", "FILE", "", "tsa-file"},
    {"folder", "DIR", "", "tsa-folder"},
    {"suffix", "TEXT", "", "tsa-suffix"},
};

constexpr OptionDef kPolicyOptions[] = {
    {"any-view", "Y|N", "show certificates of any policy (save)"},
    {"use-policy", "OIDS", "policy OIDs to show, e.g. 1.2.3|1.2.4 (save)"},
    {"allow-expired", "Y|N", "allow expired certificates (save)"},
};

constexpr OptionDef kTsaOptions[] = {
    {"url", "URL",
     "the TSA server's address, e.g. http://tsa.example:8080/ "
     "(save)"},
    {"port", "PORT",
     "its port (save; default: the URL's, else 80 for http, 443 for https)"},
    {"name", "NAME", "a name for the server (save; default: the URL)"},
    {"hash", "NAME", "hash algorithm for requests (save; default SHA256)"},
    {"user", "ID", "account at the server, if it wants one (save)"},
    kPasswordFileOption,
    kPasswordFdOption,
};

// Returns the one word that follows the command, which must be save or load. The command's name is
// used only for the error message.
std::string Action(const Args& args, std::string_view command) {
  // The count is tested first, so the first word is not read from an empty list. Two words, as in
  // "save load", are refused as well.
  if (args.positionals().size() != 1 ||
      (args.positionals()[0] != "save" && args.positionals()[0] != "load")) {
    UsageError("pyx " + std::string(command) + " needs save or load");
  }
  return args.positionals()[0];
}

void RunPolicy(const Args& args, Output& out) {
  const std::string action = Action(args, "policy");
  if (action == "save" && args.Get("policy-file") == "-") {
    UsageError("--policy-file - reads standard input; save into a file");
  }
  const ConfigPlace place = PlaceFromArgs(args, "policy", "policy-file",
                                          "policy-folder", "policy-suffix");
  const std::string path = UsePolicyPlace(place);
  if (action == "save") {
    PolicyValues v;
    v.anyView = args.Require("any-view");
    v.usePolicy = args.Get("use-policy").value_or("");
    v.allowExpired = args.Require("allow-expired");
    SavePolicy(v);
    out.Field("saved", path);
    return;
  }
  const uint32_t rc = LoadPolicyFile();
  if (rc != 0) {
    ThrowCode("cannot load the policy file", static_cast<int32_t>(rc));
  }
  out.Field("loaded", path);
}

void RunTsa(const Args& args, Output& out) {
  const std::string action = Action(args, "tsa");
  if (action == "save" && args.Get("tsa-file") == "-") {
    UsageError("--tsa-file - reads standard input; save into a file");
  }
  const ConfigPlace place =
      PlaceFromArgs(args, "tsa", "tsa-file", "tsa-folder", "tsa-suffix");
  const std::string path = UseTsaPlace(place);
  if (action == "save") {
    TsaServerValues s;
    s.url = args.Require("url");
    s.port = TsaPort(s.url, args.Get("port"));
    s.name = args.Get("name").value_or(s.url);
    s.hash = args.Get("hash").value_or("SHA256");
    s.user = args.Get("user").value_or("");
    if (!s.user.empty()) {
      s.password =
          ReadPassword(args, "Password of " + s.user + " at the TSA: ");
    } else if (args.Has("password-file") || args.Has("password-fd")) {
      UsageError("a TSA password goes with --user");
    }
    SaveTsa(s);
    out.Field("saved", path);
    return;
  }
  LoadTsa();
  out.Field("loaded", path);
}

}  // namespace

const Command kPolicyCommand{
    "policy",
    "save or load the policy file",
    "pyx policy save [PLACE] --any-view Y|N [--use-policy OIDS] "
    "--allow-expired Y|N\n"
    "       pyx policy load [PLACE]\n"
    "PLACE: --policy-file FILE | [--policy-folder DIR] [--policy-suffix TEXT]",
    "Saves the policy file (which certificates the selection shows, and\n"
    "whether expired ones are allowed) or loads it, which hands it to the\n"
    "Engine. Without a place the library's default folder is used.",
    {kPolicyPlaceOptions, kPolicyOptions},
    RunPolicy,
    false,
    1};

const Command kTsaCommand{
    "tsa",
    "save or load the TSA server file",
    "pyx tsa save [PLACE] --url URL [--port PORT] [--name NAME] [--hash NAME]\n"
    "             [--user ID (--password-file FILE | --password-fd N)]\n"
    "       pyx tsa load [PLACE]\n"
    "PLACE: --tsa-file FILE | [--tsa-folder DIR] [--tsa-suffix TEXT]",
    "Saves a TSA server list with one server, or checks that a list loads.\n"
    "The file is created readable by its owner only: it holds the account's\n"
    "password.",
    {kTsaPlaceOptions, kTsaOptions},
    RunTsa,
    false,
    1};

}  // namespace pyx
