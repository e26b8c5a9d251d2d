/*
 * Produces a certificate and key pair by running an external tool in a child process, then reads
 * the two DER files back and keeps each both raw and as Base64. MakeKeyMaterial ends in
 * ReadKeyMaterial, which also works alone on a folder filled earlier. Failures come back as false,
 * and the output may then be partly filled.
 */
#include "key_material.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "temp_folder.h"

namespace wendrel::bench {

// Four characters for each started group of three bytes, plus one for the NUL that EVP_EncodeBlock
// writes: 256 bytes take 4 * 86 + 1 = 345, cut to 344 afterwards. Empty input gives an empty text.
// The size must fit an int.
std::string Base64(const std::string& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()),
                          static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

bool ReadKeyMaterial(const std::string& folder, KeyMaterial* out) {
  if (!ReadFile(folder + "/signCert.der", &out->certDer) ||
      !ReadFile(folder + "/signPri.key", &out->keyDer) ||
      out->certDer.empty() || out->keyDer.empty()) {
    return false;
  }
  out->certBase64 = Base64(out->certDer);
  out->keyBase64 = Base64(out->keyDer);
  return true;
}

bool MakeKeyMaterial(const std::string& keygen, const std::string& folder,
                     KeyMaterial* out, std::string* error) {
  // No shell: the arguments go to the tool as they are.
  std::vector<std::string> args = {keygen,  "--out",   folder,   "--format",
                                   "plain", "--no-km", "--bits", "2048"};
  // These pointers borrow the buffers of args, so args must stay unchanged until execv; the list
  // ends in a null pointer, as execv requires.
  std::vector<char*> argv;
  for (std::string& arg : args) {
    argv.push_back(arg.data());
  }
  argv.push_back(nullptr);
  pid_t child = fork();
  if (child < 0) {
    *error = "fork failed";
    return false;
  }
  if (child == 0) {
    int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, STDIN_FILENO);
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
    }
    // Returns only on failure. _exit then ends the child without running the exit handlers or
    // flushing the stdio buffers it inherited from the parent; the parent sees status 127 and
    // reports a failed tool.
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  // The exit code means something only after a normal exit, so WIFEXITED is tested first; a tool
  // killed by a signal counts as failed.
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    *error = "the key tool failed: " + keygen;
    return false;
  }
  if (!ReadKeyMaterial(folder, out)) {
    *error = "the key tool wrote no certificate and key";
    return false;
  }
  return true;
}

}  // namespace wendrel::bench
