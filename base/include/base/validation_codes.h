// The Engine's numbers for the causes of a failed certificate validation
// and the library's codes for them. The library answers ValidateCertificate
// with these codes; pyx gives the same ones when it has the Engine validate
// a certificate without its key.
#ifndef WENDREL_BASE_VALIDATION_CODES_H_
#define WENDREL_BASE_VALIDATION_CODES_H_

#include <cstdint>

namespace wendrel::base {

struct ValidationCode {
  uint32_t engineNumber;
  int32_t libraryCode;
};

inline constexpr ValidationCode kValidationCodes[] = {
    {0x14B11300, 1402},  // an issuer certificate could not be fetched
    {0x14B13000, 1403},  // the revocation list is outside its validity
    {0x14B12100, 1404},  // the list cache folder cannot be created
    {0x14B12200, 1405},  // the list cannot be stored
    {0x14B13200, 1406},  // revoked
    {0x14B10400, 1407},  // not supported (no trusted root, broken chain...)
    {0x14B10600, 1408},  // expired
};

// The library's code for any other failed validation.
inline constexpr int32_t kValidationFailedCode = 1401;

// The library's code for the Engine's number; 0 when the number is none of
// the table's.
constexpr int32_t LibraryValidationCode(uint32_t engineNumber) {
  for (const ValidationCode& row : kValidationCodes) {
    if (row.engineNumber == engineNumber) {
      return row.libraryCode;
    }
  }
  return 0;
}

}  // namespace wendrel::base

#endif  // WENDREL_BASE_VALIDATION_CODES_H_
