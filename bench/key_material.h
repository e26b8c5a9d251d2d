// A user certificate with its RSA-2048 key, made by the reference Engine's
// key tool, for the benchmarks that sign for real.
#ifndef WENDREL_BENCH_KEY_MATERIAL_H_
#define WENDREL_BENCH_KEY_MATERIAL_H_

#include <string>

namespace wendrel::bench {

struct KeyMaterial {
  std::string certDer;  // the certificate, DER
  std::string keyDer;   // the private key, unencrypted PKCS #8 DER
  std::string certBase64;
  std::string keyBase64;
};

// Runs the key tool (its path) into folder; false with the reason in *error.
bool MakeKeyMaterial(const std::string& keygen, const std::string& folder,
                     KeyMaterial* out, std::string* error);
// Reads the two files that MakeKeyMaterial writes into folder.
bool ReadKeyMaterial(const std::string& folder, KeyMaterial* out);

std::string Base64(const std::string& bytes);

}  // namespace wendrel::bench

#endif  // WENDREL_BENCH_KEY_MATERIAL_H_
