// Texts from outside (certificate names, folder names, the Engine's
// reasons) as pyx shows them to people: a control byte in them would start
// a new line or drive the terminal, and could make one certificate look
// like two.
#ifndef PYX_PRINTABLE_TEXT_H_
#define PYX_PRINTABLE_TEXT_H_

#include <string>
#include <string_view>

namespace pyx {

// `text` with every control byte (0x00 to 0x1F and 0x7F) written \XX in
// upper-case hex, as the Engine writes them in certificate names; every
// other byte as it is, so a name the Engine has escaped already (its
// backslashes doubled) shows unchanged.
std::string PrintableText(std::string_view text);

}  // namespace pyx

#endif  // PYX_PRINTABLE_TEXT_H_
