/*
 * Compares the flag byte for byte with fixed spellings, so a mixed-case text such as "False"
 * neither asks for a file name nor passes as valid.
 */
#include "sign/file_flags.h"

namespace wendrel {
namespace {

bool IsLeadingPartOf(std::string_view part, std::string_view whole) {
  return part.size() <= whole.size() && whole.substr(0, part.size()) == part;
}

}  // namespace

bool NeedsOutputFileName(std::string_view beString) {
  return IsLeadingPartOf(beString, "FALSE") ||
         IsLeadingPartOf(beString, "false");
}

bool IsFlagText(std::string_view beString) {
  return beString == "TRUE" || beString == "true" || beString == "FALSE" ||
         beString == "false";
}

}  // namespace wendrel
