// The shared owning holders of the server, by their short names: OpenSSL
// objects in UniquePtr, file descriptors in UniqueFd.
#ifndef TSA_SERVER_HANDLES_H_
#define TSA_SERVER_HANDLES_H_

#include "base/ossl_ptr.h"
#include "base/unique_fd.h"

namespace tsa {

using wendrel::base::UniqueFd;
using wendrel::base::UniquePtr;

}  // namespace tsa

#endif  // TSA_SERVER_HANDLES_H_
