// Removal of line breaks and of certificate and PKCS #7 armour lines from
// texts before they reach the Engine.
#ifndef WENDREL_BRIDGE_ARMOUR_H_
#define WENDREL_BRIDGE_ARMOUR_H_

#include <string>
#include <string_view>

namespace wendrel {

// Removes "\r\n", then "\n", then the BEGIN/END lines of CERTIFICATE and of
// PKCS7, each everywhere, in that order. Other armour keeps its lines.
void StripArmour(std::string& text);

// Replaces every occurrence of from by to, searching on after each
// replacement; what a removal joins together is not searched again in the
// same pass.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to);

}  // namespace wendrel

#endif  // WENDREL_BRIDGE_ARMOUR_H_
