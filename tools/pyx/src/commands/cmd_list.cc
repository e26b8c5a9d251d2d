// pyx list: the certificates of the user's store, for --select.
#include <string>

#include "certificates/cert_source.h"
#include "certificates/cert_store.h"
#include "cli/failure.h"
#include "commands/command.h"
#include "config/config_place.h"
#include "library/library.h"
#include "system/system_files.h"
#include "text/printable_text.h"

namespace pyx {
namespace {

constexpr OptionDef kListOptions[] = {
    {"policy-file", "FILE",
     "load this policy file first: the Engine then lists only the "
     "certificates its policies allow"},
};

// The policy file, when given, has to be in place before ListStore runs, because it decides which
// certificates the Engine lists. The entries then leave either as one JSON array or as a block of
// text lines for each certificate.
void RunList(const Args& args, Output& out) {
  if (const std::optional<std::string> policy = args.Get("policy-file")) {
    // The place is set first because LoadPolicyFile takes no argument and so cannot be told which
    // file to load.
    UsePolicyPlace(PlaceFromFile(*policy, "policy"));
    if (const uint32_t rc = LoadPolicyFile(); rc != 0) {
      ThrowCode("cannot load the policy file", static_cast<int32_t>(rc));
    }
  }
  const std::vector<StoreEntry> entries = ListStore();
  // This branch comes before the test for an empty store, so JSON output for no certificates is an
  // empty array, "[]", and not a sentence.
  if (out.json()) {
    std::string array = "[";
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const StoreEntry& e = entries[i];
      array += i == 0 ? "{" : ",{";
      // Positions count from 1, as in the text listing, so the same number fits --select whichever
      // output it was read from.
      array += "\"index\":" + std::to_string(i + 1);
      // The first element spells out the pair type, which lets the others be bare braces. The
      // pairs hold pointers to the entry's fields, so no string is copied, and e must stay alive
      // during the loop.
      for (const auto& [k, v] : {std::pair<const char*, const std::string*>{
                                     "subject", &e.subject},
                                 {"issuer", &e.issuer},
                                 {"serial", &e.serial},
                                 {"validFrom", &e.validFrom},
                                 {"validTo", &e.validTo}}) {
        array += ",\"" + std::string(k) + "\":" + JsonString(*v);
      }
      // The flag is written as a bare JSON true or false, without the quotes that JsonString gives
      // the text fields.
      array += std::string(",\"expired\":") + (e.expired ? "true" : "false");
      array += ",\"policy\":" + JsonString(e.policy);
      array += ",\"policyName\":" + JsonString(e.policyName);
      array += ",\"folder\":" + JsonString(e.folder) + "}";
    }
    array += "]";
    out.RawJson("certificates", array);
    return;
  }
  if (entries.empty()) {
    out.Say("No certificate in the store (" + std::string(StoreFoldersText()) +
            ").");
    return;
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const StoreEntry& e = entries[i];
    std::string policy = e.policyName;
    // A policy "1.2.3" named "Basic" is shown as "Basic (1.2.3)". Without a name the result is
    // "1.2.3" alone, and when both are equal the text appears once. With both empty the string
    // stays empty and is printed as "-" below.
    if (!e.policy.empty() && e.policy != e.policyName) {
      policy += policy.empty() ? e.policy : " (" + e.policy + ")";
    }
    // One line each, whatever bytes the names hold.
    out.Say(std::to_string(i + 1) + ". " + PrintableText(e.subject));
    out.Say("   issuer:  " + PrintableText(e.issuer));
    out.Say("   serial:  " + e.serial);
    out.Say("   valid:   " + PrintableText(e.validFrom + " to " + e.validTo) +
            (e.expired ? "  [EXPIRED]" : ""));
    out.Say("   policy:  " +
            (policy.empty() ? std::string("-") : PrintableText(policy)));
    out.Say("   folder:  " + PrintableText(e.folder));
  }
}

}  // namespace

const Command kListCommand{
    "list",
    "list the certificates of the user's store",
    "pyx list [--policy-file FILE]",
    "Lists the certificates the Engine finds in the user's store and in\n"
    "QOR_NPKI_DIR (<folder>/<issuer>/USER/<subject>/signCert.der with\n"
    "signPri.key): subject, issuer, serial number, validity, whether it has\n"
    "expired, policy and folder. The commands that take a certificate accept\n"
    "--select with the position, the serial number or a part of the subject.",
    {kListOptions},
    RunList};

}  // namespace pyx
