// Time-stamping a text with the default server of the TSA server list.
#ifndef WENDREL_TSA_TIME_STAMP_H_
#define WENDREL_TSA_TIME_STAMP_H_

#include <cstdint>

#include "common/result.h"

namespace wendrel {

class qorModule;
struct TSAServer;

// Sends the text and the server's values to the Engine's time-stamp
// request. Returns the "TimeStampResp" text with code 0, or null with the
// code of the Engine's error number (1502 for a number without a code of
// its own), after writing the diagnostic line.
ResultPtr RequestTimeStamp(qorModule& bridge, const TSAServer& server,
                           const char* text, int32_t& code);

}  // namespace wendrel

#endif  // WENDREL_TSA_TIME_STAMP_H_
