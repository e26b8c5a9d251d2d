/*
 * Turns the Engine's JSON answer into records for the chooser and makes text fit for a terminal.
 * An answer that is unusable as a whole is refused with a reason, while a single unusable entry is
 * skipped and the others are kept. ParseCertList stores strings as received and does not call
 * Printable, so replacing control bytes is left to whoever prints them.
 */
#include <json/json.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "cert_entry.h"

namespace tavlo {
namespace {

// A missing name reads as null and gives an empty string, as does any type not handled here.
// Booleans become words, so `expired` may arrive as true or "true".
std::string Text(const Json::Value& object, const char* name) {
  const Json::Value& v = object[name];
  if (v.isString()) {
    return v.asString();
  }
  if (v.isBool()) {
    return v.asBool() ? "true" : "false";
  }
  return {};
}

}  // namespace

CertList ParseCertList(const char* answer) {
  CertList list;
  if (answer == nullptr || *answer == '\0') {
    list.error = "the Engine gave no answer";
    return list;
  }
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string errors;
  const std::string_view text(answer);
  if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors) ||
      !root.isObject()) {
    list.error = "the Engine's answer is not readable";
    return list;
  }
  // Tested before the list, so an answer holding both counts as an error.
  if (root.isMember("ERROR_CODE")) {
    std::string message = Text(root, "ERROR_MESSAGE");
    list.error = message.empty()
                     ? "the Engine reported error " + Text(root, "ERROR_CODE")
                     : message;
    return list;
  }
  const Json::Value& certs = root["certificates"];
  if (!certs.isArray()) {
    list.error = "the Engine's answer holds no certificate list";
    return list;
  }
  for (const Json::Value& c : certs) {
    if (!c.isObject()) {
      continue;
    }
    CertEntry e;
    e.subject = Text(c, "subject");
    e.issuer = Text(c, "issuer");
    e.policy = Text(c, "policy");
    e.policyName = Text(c, "policyName");
    e.validFrom = Text(c, "validFrom");
    e.validTo = Text(c, "validTo");
    e.expired = Text(c, "expired") == "true";
    e.certPath = Text(c, "certPath");
    e.keyPath = Text(c, "keyPath");
    if (e.certPath.empty() || e.keyPath.empty()) {
      continue;
    }
    list.entries.push_back(std::move(e));
  }
  // Without a "folders" member this iterates over null, which has no elements.
  for (const Json::Value& f : root["folders"]) {
    if (f.isString()) {
      list.folders.push_back(f.asString());
    }
  }
  // The count may be a number or a decimal string; otherwise it stays 0.
  if (const Json::Value& hidden = root["hiddenByPolicy"]; hidden.isIntegral()) {
    list.hiddenByPolicy = hidden.asInt();
  } else if (hidden.isString()) {
    list.hiddenByPolicy = std::atoi(hidden.asCString());
  }
  // Set only here, so every earlier return leaves ok false.
  list.ok = true;
  return list;
}

std::string Printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7f) {
      out.push_back('?');
    } else if (c == 0xc2 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
      out.push_back('?');
      ++i;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

}  // namespace tavlo
