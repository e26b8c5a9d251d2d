// The shared owning pointers for OpenSSL objects, by their short name in the
// Engine: UniquePtr<X509>, UniquePtr<EVP_PKEY>, ...
#ifndef QOR_ENGINE_OSSL_PTR_H_
#define QOR_ENGINE_OSSL_PTR_H_

#include "base/ossl_ptr.h"

namespace qor {

using wendrel::base::UniquePtr;

}  // namespace qor

#endif  // QOR_ENGINE_OSSL_PTR_H_
