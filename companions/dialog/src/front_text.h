// What a text front shows and how it reads a typed choice: the same words on
// every terminal, whichever system call draws them.
#ifndef TAVLO_DIALOG_FRONT_TEXT_H_
#define TAVLO_DIALOG_FRONT_TEXT_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "cert_entry.h"
#include "front.h"

namespace tavlo {

// The numbered list, names made printable, expired entries marked.
std::string CertificateListText(const std::vector<CertEntry>& certs,
                                bool expiredRefused);

std::string ChoicePrompt(std::size_t count);

// A typed line at the list: a number from 1 to `count`, or a cancel (empty,
// `q`, `Q`, `quit`); anything else is invalid. Blanks around it are ignored.
Choice ParseChoice(std::string_view line, std::size_t count);

std::string PasswordPrompt(const CertEntry& cert, int attempt, int maxAttempts);

}  // namespace tavlo

#endif  // TAVLO_DIALOG_FRONT_TEXT_H_
