// One symmetric cipher request to the Engine, from the caller's bytes to
// the caller's out buffer.
#ifndef WENDREL_SIGN_SYMMETRIC_H_
#define WENDREL_SIGN_SYMMETRIC_H_

#include <json/value.h>

#include <cstdint>
#include <span>
#include <string_view>

#include "bridge/request_wrapper.h"
#include "common/result.h"
#include "sign/symmetric_rules.h"

namespace wendrel {

class qorModule;

// What differs between encryption and decryption.
struct SymmetricOperation {
  SymmetricDirection direction;
  ResultPtr (qorModule::*wrapper)(const Json::Value& request,
                                  std::span<const MeasuredMember> measured);
  std::string_view answerMember;
  int32_t failureCode;
  std::string_view label;  // of the diagnostic line
};

extern const SymmetricOperation kSymmetricEncryption;
extern const SymmetricOperation kSymmetricDecryption;

// Sends the request built from arguments (which passed both checks of
// symmetric_rules.h) through the operation's wrapper and decodes the
// answer member. On success *out receives a result buffer of exactly the
// decoded length, without terminator, *outLength that length, and the
// result is 0. Otherwise the out arguments are left untouched, the
// diagnostic line is written and the result is the operation's failure
// code; an answer member that is not valid Base64 counts as no result.
int32_t RunSymmetric(qorModule& bridge, const SymmetricOperation& operation,
                     const SymmetricArguments& arguments, unsigned char** out,
                     int32_t* outLength);

}  // namespace wendrel

#endif  // WENDREL_SIGN_SYMMETRIC_H_
