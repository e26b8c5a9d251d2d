// Answers TimeStampReq messages with OpenSSL's time-stamp responder, or with
// one deliberate fault when a test mode asks for it.
#ifndef TSA_SERVER_RESPONDER_H_
#define TSA_SERVER_RESPONDER_H_

#include <string>
#include <string_view>

#include "options.h"
#include "tsa_state.h"

namespace tsa {

class Responder {
 public:
  Responder(const TsaIdentity& identity, Mode mode)
      : identity_(identity), mode_(mode) {}

  // The DER TimeStampResp for a DER TimeStampReq; a malformed request gets
  // a rejection. Empty only when no response at all can be made.
  std::string Respond(std::string_view request) const;

 private:
  const TsaIdentity& identity_;
  Mode mode_;
};

}  // namespace tsa

#endif  // TSA_SERVER_RESPONDER_H_
