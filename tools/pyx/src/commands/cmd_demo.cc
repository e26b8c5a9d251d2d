// pyx demo: the whole library on a throwaway certificate, step by step,
// with the results checked independently where a tool allows it.
#include <string.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/wipe.h"
#include "certificates/cert_source.h"
#include "cli/failure.h"
#include "commands/command.h"
#include "commands/demo_setup.h"
#include "config/config_files.h"
#include "config/config_place.h"
#include "data/file_io.h"
#include "library/library.h"
#include "secrets/password.h"
#include "text/text_codec.h"

namespace pyx {
namespace {

namespace fs = std::filesystem;

// Runs the library through eleven numbered steps on a throwaway certificate and reports each as
// ok, failed or skipped. RunDemo owns the state the steps share (tools, world, session, loaded)
// and passes each body to DemoRun::Step as a lambda, which reports through Detail and stops
// through Fail. Order matters: the first step makes the world, the second opens the session and
// loads the certificate, and steps whose needs are not met are skipped. Where openssl is
// installed, OpensslCheck and CipherRoundTrip compare results with it. A failed or skipped step
// fails the command, but only after the full report.
constexpr OptionDef kDemoOptions[] = {
    {"keep", "", "keep the temporary folder and print where it is"},
};

// A step that cannot go on; the message says why.
struct StepFailed {
  std::string why;
};

// Ends the current step from any depth by throwing to the handler in DemoRun::Step. Because it
// never returns, code after a failed check can rely on the check having held. Call it only from a
// step body: outside one, nothing here catches StepFailed.
[[noreturn]] void Fail(std::string why) { throw StepFailed{std::move(why)}; }

// Formats the library's last error as "code message". Callers read it right after the call that
// failed or refused, before another library call can replace it.
std::string LibraryReason() {
  const LibError e = LastError();
  return std::to_string(e.code) + " " + e.message;
}

// Numbers the steps, turns their exceptions into a status and gathers the same results twice: as
// lines printed at once and as JSON objects kept for the end of the run.
class DemoRun {
 public:
  DemoRun(Output& out, int total) : out_(out), total_(total) {}

  // Runs one step. `needs` false skips it, with `skipWhy`.
  bool Step(const std::string& title, const std::function<void()>& body,
            bool needs = true, const std::string& skipWhy = "") {
    // Skipped steps are numbered too, so the titles keep their places and count() includes them.
    ++number_;
    out_.Say("[" + std::to_string(number_) + "/" + std::to_string(total_) +
             "] " + title);
    std::string status;
    std::string why;
    if (!needs) {
      status = "skipped";
      why = skipWhy;
    } else {
      // StepFailed does not derive from std::exception, so it needs its own handler. No failure
      // caught here ends the demo; the next step still runs.
      try {
        body();
        status = "ok";
      } catch (const StepFailed& f) {
        status = "failed";
        why = f.why;
      } catch (const Failure& f) {
        status = "failed";
        why = f.what();
      } catch (const std::exception& e) {
        status = "failed";
        why = std::string("internal error: ") + e.what();
      }
    }
    out_.Say("      => " +
             (status == "ok" ? std::string("ok") : status + ": " + why));
    std::string json =
        "{\"step\":" + JsonString(title) + ",\"status\":" + JsonString(status);
    // The reason is left out of the JSON for a step that passed. Details recorded before a failure
    // are kept, which shows how far the step got.
    if (!why.empty()) {
      json += ",\"reason\":" + JsonString(why);
    }
    json += ",\"details\":[";
    for (std::size_t i = 0; i < details_.size(); ++i) {
      json += (i ? "," : "") + JsonString(details_[i]);
    }
    json += "]}";
    steps_.push_back(json);
    // Details belong to one step only. Without this the next object would repeat them.
    details_.clear();
    // Only "ok" counts as passed. With 11 steps, one failed and one skipped, passed() is 9 and
    // count() is 11, so the run reports 2 that did not pass.
    if (status == "ok") {
      ++passed_;
    }
    return status == "ok";
  }

  // Prints the line at once and keeps it for the JSON object that Step builds when the body ends.
  // Call it from inside a step body; a line added between steps would land in the next step's
  // details.
  void Detail(const std::string& text) {
    out_.Say("      " + text);
    details_.push_back(text);
  }

  int passed() const { return passed_; }
  int count() const { return number_; }
  std::string StepsJson() const {
    std::string json = "[";
    for (std::size_t i = 0; i < steps_.size(); ++i) {
      json += (i ? "," : "") + steps_[i];
    }
    return json + "]";
  }

 private:
  Output& out_;
  // Used only for the "[n/total]" prefix. The final result is worked out from number_ and passed_.
  int total_;
  int number_ = 0;
  int passed_ = 0;
  std::vector<std::string> details_;
  // Finished JSON objects, one for each step, which StepsJson joins without escaping them again.
  std::vector<std::string> steps_;
};

// Cuts to the first n bytes and adds "...", so a long value takes n + 3 bytes: 64 hex digits with
// n = 32 become 35. A value of exactly n bytes is left whole.
std::string Shorten(const std::string& s, std::size_t n = 48) {
  return s.size() <= n ? s : s.substr(0, n) + "...";
}

// Returns a copy of the value, so the result outlives the library's text held by v.
std::string Info(const char* name) {
  LibText v(GetCertInfomation(name));
  return Str(v);
}

// Runs an openssl check; returns a line for the report. `ok` tells whether
// openssl agreed.
std::string OpensslCheck(const DemoTools& tools,
                         const std::vector<std::string>& args, bool& ok,
                         const std::string& expectInOutput = "") {
  // Without openssl the check counts as agreeing, so a step can pass on the library's own results;
  // the returned line says that the check was not run. Otherwise the exit status must be 0 and, if
  // expectInOutput is given, that text must appear in either output stream.
  ok = false;
  if (!tools.openssl) {
    ok = true;
    return "openssl check: not run (openssl is not installed)";
  }
  std::vector<std::string> argv{*tools.openssl};
  argv.insert(argv.end(), args.begin(), args.end());
  const ToolResult r = RunTool(argv);
  ok = r.status == 0 && (expectInOutput.empty() ||
                         r.out.find(expectInOutput) != std::string::npos ||
                         r.err.find(expectInOutput) != std::string::npos);
  if (ok) {
    return "openssl " + args[0] + " agrees";
  }
  // Keeps the first line of the error output. If it has no newline, find gives npos and substr
  // keeps all of it.
  const std::string err = r.err.substr(0, r.err.find('\n'));
  return "openssl " + args[0] + " disagrees: " + err;
}

struct CipherCase {
  const char* title;
  const char* algorithm;
  // The same cipher as algorithm, in the spelling openssl takes as an option: SEED-CBC for the
  // library is seed-cbc here.
  const char* opensslCipher;
  bool legacyProvider;  // OpenSSL 3 keeps SEED in its legacy provider
};

void CipherRoundTrip(DemoRun& run, const DemoTools& tools, const TempDir& dir,
                     const CipherCase& c) {
  // Key and IV are cut to 16 bytes, matching the lengths passed to the library and the 128-bit
  // block of both ciphers. They are used as raw bytes and handed to openssl as hex.
  const std::string key = RandomPassword().substr(0, 16);
  const std::string iv = RandomPassword().substr(0, 16);
  // These are 33 bytes, not a multiple of the 16-byte block. openssl enc pads them to 48, so an
  // equal ciphertext shows that the padding agrees as well as the cipher.
  const std::string plain =
      "Attack at dawn, \xEC\x83\x88\xEB\xB2\xBD\xEC\x97\x90 "
      "\xEA\xB3\xB5\xEA\xB2\xA9.";
  const auto* k = reinterpret_cast<const unsigned char*>(key.data());
  const auto* v = reinterpret_cast<const unsigned char*>(iv.data());
  unsigned char* ct = nullptr;
  int32_t ctLength = 0;
  int32_t rc =
      SymmetricEncrypt(c.algorithm, k, 16, v, 16,
                       reinterpret_cast<const unsigned char*>(plain.data()),
                       static_cast<int32_t>(plain.size()), &ct, &ctLength);
  // Wrapped before rc is tested, so the buffer has an owner even when Fail throws. ct is still
  // read by the decryption below, so ownedCt has to stay in scope until then.
  LibBytes ownedCt(ct);
  if (rc != 0) {
    Fail("SymmetricEncrypt: " + LibraryReason());
  }
  // Built from the length, because ciphertext can contain zero bytes and cannot be read as a C
  // string.
  const std::string cipherText(reinterpret_cast<const char*>(ct),
                               static_cast<std::size_t>(ctLength));
  run.Detail(std::string(c.algorithm) + ": " + std::to_string(plain.size()) +
             " bytes -> " + std::to_string(ctLength) + " bytes " +
             Shorten(HexEncode(cipherText), 32));
  unsigned char* back = nullptr;
  int32_t backLength = 0;
  rc = SymmetricDecrypt(c.algorithm, k, 16, v, 16, ct, ctLength, &back,
                        &backLength);
  LibBytes ownedBack(back);
  if (rc != 0) {
    Fail("SymmetricDecrypt: " + LibraryReason());
  }
  if (std::string(reinterpret_cast<const char*>(back),
                  static_cast<std::size_t>(backLength)) != plain) {
    Fail("decryption did not give back the plaintext");
  }
  run.Detail("decrypted back to the same " + std::to_string(backLength) +
             " bytes");
  if (!tools.openssl) {
    run.Detail("openssl check: not run (openssl is not installed)");
    return;
  }
  // Named after the cipher, so the SEED and ARIA steps do not write over each other's input.
  const std::string plainFile = dir / (std::string(c.opensslCipher) + ".txt");
  WriteFile(plainFile, plain);
  // With -K and -iv openssl derives nothing from a password and writes no salt header. Its
  // standard output is therefore the bare ciphertext and can be compared byte for byte.
  std::vector<std::string> argv{
      *tools.openssl, "enc",          std::string("-") + c.opensslCipher,
      "-K",           HexEncode(key), "-iv",
      HexEncode(iv),  "-in",          plainFile};
  // Naming a provider stops OpenSSL from loading the default one by itself, so both have to be
  // listed.
  if (c.legacyProvider) {
    argv.insert(argv.end(), {"-provider", "legacy", "-provider", "default"});
  }
  const ToolResult r = RunTool(argv);
  if (r.status != 0) {
    // An openssl that is installed but cannot run the cipher (no legacy
    // provider, say) checks nothing: the step must not pass as checked.
    Fail("openssl enc failed: " + r.err.substr(0, r.err.find('\n')));
  }
  if (r.out != cipherText) {
    Fail("openssl enc gives a different ciphertext");
  }
  run.Detail("openssl enc gives the same ciphertext");
}

void RunDemo(const Args& args, Output& out) {
  TempDir dir("pyx-demo");
  if (args.Has("keep")) {
    dir.Keep();
  }
  out.Say("pyx demo: libwendrelPyx end to end with a throwaway certificate");
  out.Say(std::string("work folder: ") + dir.path() +
          (args.Has("keep") ? " (kept)" : " (removed at the end)"));
  out.Say("");

  constexpr int kSteps = 11;
  DemoRun run(out, kSteps);
  DemoTools tools;
  std::optional<DemoWorld> world;
  run.Step("Prepare a test CA, a user certificate and the TSA server", [&] {
    tools = FindDemoTools();
    run.Detail("npki-keygen: " + tools.keygen);
    run.Detail("tsa-server:  " + tools.tsaServer);
    run.Detail("openssl:     " + tools.openssl.value_or("(not installed)"));
    std::vector<std::string> notes;
    world.emplace(PrepareDemoWorld(dir, tools, notes));
    for (const std::string& n : notes) {
      run.Detail(n);
    }
  });
  const bool haveWorld = world.has_value();
  const std::string noWorld = "needs the prepared certificate";

  std::optional<LibSession> session;
  bool loaded = false;
  run.Step(
      "Load the certificate and key (LoadUserKeyCert)",
      [&] {
        session.emplace();
        run.Detail("Initialize: 0, SetCharset(UTF-8, UTF-8): 0");
        const std::string cert = CertFileText(ReadFile(world->certFile));
        std::string keyBytes = ReadFile(world->keyFile);
        const wendrel::base::SecretText key(CertFileText(keyBytes));
        wendrel::base::WipeBytes(keyBytes.data(), keyBytes.size());
        Args pwArgs(
            std::array{kPasswordFileOption},
            std::vector<std::string>{"--password-file", world->passwordFile});
        const wendrel::base::SecretText password = ReadPassword(pwArgs, "");
        LibText id(LoadUserKeyCert(cert.c_str(), key.c_str(), "", "",
                                   password.c_str()));
        if (!id) {
          Fail("LoadUserKeyCert: " + LibraryReason());
        }
        run.Detail("certID: " + Shorten(Str(id)));
        // A wrong password must be refused and leave the loaded one alone.
        LibText wrong(LoadUserKeyCert(cert.c_str(), key.c_str(), "", "",
                                      "not-the-password"));
        if (wrong) {
          Fail("a wrong password was accepted");
        }
        run.Detail("wrong password refused: " + LibraryReason());
        LibText still(GetLoadedCertID());
        if (Str(still) != Str(id)) {
          Fail("the refused load dropped the loaded certificate");
        }
        loaded = true;
      },
      haveWorld, noWorld);
  const std::string noCert = "needs the loaded certificate";

  run.Step(
      "Certificate information (GetCertInfomation)",
      [&] {
        const std::string subject = Info("userDN");
        if (subject.empty()) {
          Fail("no subject DN: " + LibraryReason());
        }
        run.Detail("subject: " + subject);
        run.Detail("issuer:  " + Info("issuerDN"));
        run.Detail("serial:  " + Info("serial"));
        run.Detail("valid:   " + Info("validateFrom") + " to " +
                   Info("validateTo"));
        run.Detail("policy:  " + Info("policy") + " " + Info("policyToName"));
        run.Detail("key:     " + Info("keySize") + " bits");
      },
      loaded, noCert);

  const std::string text = "wendrelPyx demo: sign this sentence.";
  run.Step(
      "Sign and verify a text (GenerateDigitalSignature)",
      [&] {
        LibText sig(GenerateDigitalSignature("SHA256", text.c_str()));
        if (!sig) {
          Fail("GenerateDigitalSignature: " + LibraryReason());
        }
        run.Detail("signature: " + Shorten(Str(sig)));
        if (VerifyDigitalSignature("SHA256", text.c_str(), sig.get()) != 0) {
          Fail("VerifyDigitalSignature: " + LibraryReason());
        }
        run.Detail("VerifyDigitalSignature: valid");
        const std::string pem = CertFileText(ReadFile(world->certFile));
        if (VerifyDigitalSignatureEx("SHA256", text.c_str(), sig.get(),
                                     pem.c_str()) != 0) {
          Fail("VerifyDigitalSignatureEx: " + LibraryReason());
        }
        run.Detail("VerifyDigitalSignatureEx with the certificate file: valid");
        const std::string tampered = text + "!";
        if (VerifyDigitalSignature("SHA256", tampered.c_str(), sig.get()) ==
            0) {
          Fail("a changed text verified");
        }
        run.Detail("changed text refused: " + LibraryReason());
        const std::optional<std::string> raw = Base64Decode(Str(sig));
        if (!raw) {
          Fail("the signature is not Base64");
        }
        WriteFile(dir / "text.txt", text);
        WriteFile(dir / "text.sig", *raw);
        bool ok = true;
        if (tools.openssl) {
          const ToolResult pub =
              RunTool({*tools.openssl, "x509", "-inform", "DER", "-in",
                       world->certCopy, "-pubkey", "-noout"});
          WriteFile(dir / "user-pub.pem", pub.out);
        }
        run.Detail(
            OpensslCheck(tools,
                         {"dgst", "-sha256", "-verify", dir / "user-pub.pem",
                          "-signature", dir / "text.sig", dir / "text.txt"},
                         ok, "Verified OK"));
        if (!ok) {
          Fail("openssl does not accept the signature");
        }
      },
      loaded, noCert);

  run.Step(
      "PKCS #7 signed data (GeneratePKCS7Signature)",
      [&] {
        LibText p7(GeneratePKCS7Signature(text.c_str()));
        if (!p7) {
          Fail("GeneratePKCS7Signature: " + LibraryReason());
        }
        run.Detail("signed data: " + std::to_string(strlen(p7.get())) +
                   " Base64 characters");
        if (VerifyPKCS7Signature(p7.get()) != 0) {
          Fail("VerifyPKCS7Signature: " + LibraryReason());
        }
        run.Detail("VerifyPKCS7Signature: valid");
        const std::string armoured = PemArmour(Str(p7), "PKCS7");
        if (VerifyPKCS7Signature(armoured.c_str()) != 0) {
          Fail("VerifyPKCS7Signature of the PEM form: " + LibraryReason());
        }
        run.Detail("the PEM form verifies too");
        const std::optional<std::string> der = Base64Decode(Str(p7));
        if (!der) {
          Fail("the signed data is not Base64");
        }
        WriteFile(dir / "text.p7", *der);
        bool ok = true;
        run.Detail(OpensslCheck(
            tools,
            {"cms", "-verify", "-inform", "DER", "-in", dir / "text.p7",
             "-binary", "-CAfile", world->caCertPem, "-purpose", "any", "-out",
             dir / "text.p7.out"},
            ok));
        if (!ok) {
          Fail("openssl does not accept the signed data");
        }
        if (tools.openssl && ReadFile(dir / "text.p7.out") != text) {
          Fail("the signed data holds a different text");
        }
      },
      loaded, noCert);

  run.Step(
      "Sign and verify a file (GenerateDigitalSignatureFile)",
      [&] {
        const std::string file = dir / "document.bin";
        std::string content;
        for (int i = 0; i < 65536; ++i) {
          content += static_cast<char>((i * 7919) & 0xff);
        }
        WriteFile(file, content);
        const std::string sigFile = dir / "document.sig";
        LibText r(GenerateDigitalSignatureFile("SHA256", "FALSE", file.c_str(),
                                               sigFile.c_str()));
        if (!r) {
          Fail("GenerateDigitalSignatureFile: " + LibraryReason());
        }
        run.Detail("signed " + std::to_string(content.size()) + " bytes into " +
                   sigFile);
        if (VerifyDigitalSignatureFile("SHA256", file.c_str(),
                                       sigFile.c_str()) != 0) {
          Fail("VerifyDigitalSignatureFile: " + LibraryReason());
        }
        run.Detail("VerifyDigitalSignatureFile: valid");
        WriteFile(dir / "other.bin", content + "x");
        const std::string other = dir / "other.bin";
        if (VerifyDigitalSignatureFile("SHA256", other.c_str(),
                                       sigFile.c_str()) == 0) {
          Fail("the signature verified for another file");
        }
        run.Detail("another file refused: " + LibraryReason());
        const std::string missing = dir / "missing.bin";
        LibText none(GenerateDigitalSignatureFile("SHA256", "TRUE",
                                                  missing.c_str(), nullptr));
        if (none) {
          Fail("a missing file was signed");
        }
        run.Detail("missing file reported: " + LibraryReason());
      },
      loaded, noCert);

  run.Step("SEED encryption round trip (SymmetricEncrypt)", [&] {
    if (!session) {
      session.emplace();
    }
    CipherRoundTrip(run, tools, dir, {"SEED", "SEED-CBC", "seed-cbc", true});
  });
  run.Step("ARIA encryption round trip (SymmetricEncrypt)", [&] {
    if (!session) {
      session.emplace();
    }
    CipherRoundTrip(run, tools, dir,
                    {"ARIA", "ARIA-128-CBC", "aria-128-cbc", false});
  });

  run.Step(
      "Validate the certificate (ValidateCertificate)",
      [&] {
        run.Detail("trusted CA: " + world->trustDir + " (QOR_TRUST_DIR)");
        if (world->crlServed) {
          run.Detail("revocation list served at " + world->crlUrl);
        } else {
          run.Detail("no revocation list: " + world->crlNote);
        }
        const int32_t rc = ValidateCertificate();
        if (rc != 0) {
          Fail("ValidateCertificate: " + LibraryReason());
        }
        run.Detail("ValidateCertificate: 0, valid");
      },
      loaded, noCert);

  run.Step(
      "Time-stamp (GenerateTSA)",
      [&] {
        ConfigPlace place;
        place.folder = dir / "config";
        const std::string path = UseTsaPlace(place);
        TsaServerValues s;
        s.name = "demo TSA";
        s.url = "http://127.0.0.1/";
        s.port = std::to_string(world->tsaPort);
        s.user = world->tsaUser;
        s.password.Assign(world->tsaPassword.view());
        s.hash = "SHA256";
        SaveTsa(s);
        run.Detail("TSA list saved to " + path);
        LoadTsa();
        LibText resp(GenerateTSA(text.c_str()));
        if (!resp) {
          Fail("GenerateTSA: " + LibraryReason());
        }
        const std::optional<std::string> der = Base64Decode(Str(resp));
        if (!der) {
          Fail("the response is not Base64");
        }
        run.Detail("time-stamp response: " + std::to_string(der->size()) +
                   " bytes");
        WriteFile(dir / "text.tsr", *der);
        bool ok = true;
        run.Detail(
            OpensslCheck(tools,
                         {"ts", "-verify", "-data", dir / "text.txt", "-in",
                          dir / "text.tsr", "-CAfile", world->tsaCaPem,
                          "-untrusted", world->tsaCertPem},
                         ok, "Verification: OK"));
        if (!ok) {
          Fail("openssl does not accept the time-stamp");
        }
      },
      loaded, noCert);

  run.Step(
      "Policy file round trip (SavePolicyFile, LoadPolicyFile)",
      [&] {
        ConfigPlace place;
        place.folder = dir / "config";
        const std::string path = UsePolicyPlace(place);
        PolicyValues v;
        v.anyView = "Y";
        v.usePolicy = "1.2.410.200004.5.2.1.2";
        v.allowExpired = "N";
        SavePolicy(v);
        run.Detail("saved " + path);
        // What the file holds is what was saved, each value once.
        const std::string saved = ReadFile(path);
        const std::string lines[] = {"[CERTIFICATE]", "anyView=Y",
                                     "usePolicy=" + v.usePolicy,
                                     "allowExpired=N"};
        for (const std::string& line : lines) {
          const std::size_t at = saved.find(line + "\n");
          if (at == std::string::npos ||
              saved.find(line + "\n", at + 1) != std::string::npos) {
            Fail("the saved file does not hold \"" + line + "\" once");
          }
        }
        run.Detail("the file holds anyView=Y, usePolicy=" + v.usePolicy +
                   ", allowExpired=N");
        if (const uint32_t rc = LoadPolicyFile(); rc != 0) {
          Fail("LoadPolicyFile: " + LibraryReason());
        }
        run.Detail("LoadPolicyFile: 0");
      },
      session.has_value(), "needs the library");

  session.reset();
  if (world) {
    world->tsaServer->Stop();
    world->fileServer->Stop();
  }
  out.Say("");
  const bool allPassed = run.passed() == run.count();
  if (allPassed) {
    out.Say("All " + std::to_string(run.count()) + " steps passed.");
  } else {
    out.Say(std::to_string(run.count() - run.passed()) + " of " +
            std::to_string(run.count()) + " steps did not pass.");
  }
  out.RawJson("steps", run.StepsJson());
  out.RawJson("passed", std::to_string(run.passed()));
  out.RawJson("total", std::to_string(run.count()));
  if (args.Has("keep")) {
    out.Field("folder", dir.path());
  }
  if (!allPassed) {
    throw Failure(kExitFailed, std::to_string(run.count() - run.passed()) +
                                   " demo steps did not pass");
  }
}

}  // namespace

const Command kDemoCommand{
    "demo",
    "run the whole library end to end on a throwaway certificate",
    "pyx demo [--keep]",
    "Makes a temporary test CA and user certificate with npki-keygen, starts\n"
    "the test TSA server on loopback, and walks through loading,\n"
    "information, signing, PKCS #7, a file signature, SEED and ARIA\n"
    "encryption, validation against a served revocation list, a time-stamp\n"
    "and the policy file, checking results with openssl where it can.\n"
    "npki-keygen and tsa-server are taken from pyx's own folder, or from\n"
    "$WENDREL_NPKI_KEYGEN and $WENDREL_TSA_SERVER; openssl from pyx's own\n"
    "folder, else from PATH. Exits 0 when every step passes. Nothing\n"
    "outside the temporary folder is touched.",
    {kDemoOptions},
    RunDemo,
    true};

}  // namespace pyx
