// The throwaway world of `pyx demo`: a test CA and user certificate made by
// npki-keygen, a revocation list, and the test TSA server on loopback, all
// inside one temporary folder.
#ifndef PYX_DEMO_SETUP_H_
#define PYX_DEMO_SETUP_H_

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/wipe.h"
#include "system/subprocess.h"
#include "system/temp_dir.h"

namespace pyx {

struct DemoTools {
  std::string keygen;     // npki-keygen
  std::string tsaServer;  // tsa-server
  std::optional<std::string> openssl;
  // The provider modules of an openssl beside pyx (for $OPENSSL_MODULES),
  // or empty.
  std::string opensslModules;
};

// npki-keygen and tsa-server from $WENDREL_NPKI_KEYGEN / $WENDREL_TSA_SERVER,
// else beside pyx; openssl beside pyx (the Windows package ships one, built
// from the OpenSSL of its DLLs, its legacy provider beside it), else from
// PATH. A local Failure naming what is missing.
DemoTools FindDemoTools();

struct DemoWorld {
  std::string passwordFile;  // the key password, mode 0600
  std::string certFolder;    // holds signCert.der, signPri.key
  std::string certFile;
  // A copy of certFile by a plain ASCII name, for the checking tools: on
  // Windows their command lines pass through the ANSI code page, which may
  // lack the Hangul of the certificate's folder.
  std::string certCopy;
  std::string keyFile;
  std::string caCertDer;
  std::string caCertPem;  // empty without openssl
  std::string trustDir;   // just the CA certificate
  std::string crlUrl;
  bool crlServed = false;  // false when no CRL could be made
  std::string crlNote;     // why not
  std::string tsaHost = "127.0.0.1";
  int tsaPort = 0;
  std::string tsaUser = "demo";
  wendrel::base::SecretText tsaPassword;
  std::string tsaCertPem;                         // the TSA's certificate
  std::string tsaCaPem;                           // the CA that issued it
  std::unique_ptr<BackgroundProcess> fileServer;  // serves the CRL
  std::unique_ptr<BackgroundProcess> tsaServer;
};

// Makes everything; a local Failure says which part failed.
DemoWorld PrepareDemoWorld(const TempDir& dir, const DemoTools& tools,
                           std::vector<std::string>& notes);

// A random password of 24 hex digits.
std::string RandomPassword();

}  // namespace pyx

#endif  // PYX_DEMO_SETUP_H_
