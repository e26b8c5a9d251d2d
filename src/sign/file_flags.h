// The beString flag of a file signature: whether the Engine hands the
// signature back ("TRUE", "true") or writes it to the output file ("FALSE",
// "false").
#ifndef WENDREL_SIGN_FILE_FLAGS_H_
#define WENDREL_SIGN_FILE_FLAGS_H_

#include <string_view>

namespace wendrel {

// True when beString is a leading part of "FALSE" or of "false", the empty
// text included: such a flag asks for an output file name. The test is made
// before the flag itself is judged, so "F" without a file name reads as a
// missing argument rather than an invalid one.
bool NeedsOutputFileName(std::string_view beString);

// True for exactly "TRUE", "true", "FALSE" and "false".
bool IsFlagText(std::string_view beString);

}  // namespace wendrel

#endif  // WENDREL_SIGN_FILE_FLAGS_H_
