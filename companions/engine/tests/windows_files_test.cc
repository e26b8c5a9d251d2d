// The Engine's files on Windows (run under Wine): keys, files to sign and
// signature files in folders whose names hold Hangul, opened by their wide
// names; the certificate store under the profile; signatures checked by
// the Linux openssl against the files the Engine wrote.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine_test_support.h"
#include "entries/entries.h"
#include "system/system_files.h"

namespace qor {
namespace {

using test::Material;
using test::Member;
using test::ParseAnswer;
using test::RunCommand;
using test::ShellQuote;
using test::Show;
using test::TempDir;

// 한글 폴더 (Hangul folder) in UTF-8.
const std::string kHangulFolder =
    "\xED\x95\x9C\xEA\xB8\x80 \xED\x8F\xB4\xEB\x8D\x94";

// UTF-8 text in CP949, as the library hands paths to ordinals 41 and 42.
std::string Cp949(const std::string& utf8) {
  const int wn = MultiByteToWideChar(CP_UTF8, 0, utf8.data(),
                                     static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(wn), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                      wide.data(), wn);
  const int n = WideCharToMultiByte(949, 0, wide.data(), wn, nullptr, 0,
                                    nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(949, 0, wide.data(), wn, out.data(), n, nullptr, nullptr);
  return out;
}

TEST(WindowsFiles, KeyAndSignatureFilesInAHangulFolder) {
  TempDir dir;
  const std::string folder = dir / kHangulFolder;
  const Material m = test::MakeMaterial(folder + "/user", "--no-km");
  ASSERT_FALSE(m.folder.empty());

  // Ordinal 9 reads the certificate and key files (UTF-8 paths).
  const char* id =
      ordinal_9(m.signCertPath.c_str(), m.signKeyPath.c_str(),
                m.password.c_str());
  ASSERT_NE(id, nullptr) << Show(ordinal_67());
  const std::string certID = id;

  // Ordinals 41 and 42 take CP949 paths: the source and the signature file
  // lie in the Hangul folder.
  const std::string source = folder + "/" + kHangulFolder + ".txt";
  test::WriteFile(source, "signed on Windows\n");
  const std::string signature = folder + "/" + kHangulFolder + ".sig";
  const char* a = ordinal_41("SignCert", Cp949(source).c_str(),
                             Cp949(signature).c_str(), "SHA256",
                             certID.c_str(), "FALSE");
  EXPECT_EQ(Member(a, "generateSignatureFile"), Cp949(signature)) << Show(a);
  EXPECT_EQ(Member(ordinal_42("SignCert", Cp949(signature).c_str(),
                              Cp949(source).c_str(), "SHA256", certID.c_str()),
                   "verifySignatureFile"),
            "true");

  // The Linux openssl reads the same files by their UTF-8 names.
  std::string out;
  std::string err;
  EXPECT_EQ(RunCommand(ShellQuote(test::OpensslProgram()) +
                           " dgst -sha256 -verify " +
                           ShellQuote(test::PublicKeyPem(m, dir.path())) +
                           " -signature " + ShellQuote(signature) + " " +
                           ShellQuote(source),
                       &out, &err),
            0)
      << out << err;

  // Nothing but the two files and the key material is left in the folder.
  std::size_t temporaries = 0;
  for (const auto& e : std::filesystem::directory_iterator(test::FilePath(folder))) {
    const std::wstring name = e.path().filename().wstring();
    temporaries += name.find(L".sig.") != std::wstring::npos ? 1 : 0;
  }
  EXPECT_EQ(temporaries, 0u);
  ordinal_4(certID.c_str());
}

TEST(WindowsFiles, CertificateFolderWithHangulIsListed) {
  TempDir dir;
  const std::string npki = dir / kHangulFolder;
  std::string out;
  std::string err;
  test::WriteFile(dir / "pw", "p@ss w0rd\n");
  ASSERT_EQ(RunCommand(ShellQuote(test::KeygenProgram()) + " --npki " +
                           ShellQuote(npki) + " --no-km --password-file " +
                           ShellQuote(dir / "pw"),
                       &out, &err),
            0)
      << err;
  const Json::Value list = ParseAnswer(ordinal_8(npki.c_str(), ""));
  ASSERT_EQ(list["certificates"].size(), 1u) << list;
  const Json::Value& entry = list["certificates"][0];
  const char* id = ordinal_9(entry["certPath"].asCString(),
                             entry["keyPath"].asCString(), "p@ss w0rd");
  ASSERT_NE(id, nullptr) << Show(ordinal_67());
  ordinal_11(id);
}

// The store where Windows keeps certificates: npki-keygen --user-store
// writes under the profile's AppData\LocalLow\NPKI, and ordinal 8 lists it
// when no folder is named.
TEST(WindowsFiles, UserStoreUnderTheProfile) {
  const std::vector<std::string> stores = sys::SystemCertificateFolders();
  ASSERT_EQ(stores.size(), 2u);
  const std::string suffix = "\\AppData\\LocalLow\\NPKI";
  ASSERT_GE(stores[0].size(), suffix.size());
  EXPECT_EQ(stores[0].substr(stores[0].size() - suffix.size()), suffix);
  EXPECT_EQ(stores[1].substr(stores[1].size() - 5), "\\NPKI");
  ASSERT_FALSE(std::filesystem::exists(test::FilePath(stores[0])) ||
               std::filesystem::exists(test::FilePath(stores[0] + "-ca")))
      << "the Wine prefix already has a user store";

  TempDir dir;
  test::WriteFile(dir / "pw", "p@ss w0rd\n");
  std::string out;
  std::string err;
  const int rc = RunCommand(ShellQuote(test::KeygenProgram()) +
                                " --user-store --no-km --cn store-test" +
                                " --password-file " + ShellQuote(dir / "pw"),
                            &out, &err);
  const Json::Value list = ParseAnswer(ordinal_8("", ""));
  // The store and its authority's folder beside it.
  std::error_code ec;
  std::filesystem::remove_all(test::FilePath(stores[0]), ec);
  std::filesystem::remove_all(test::FilePath(stores[0] + "-ca"), ec);
  ASSERT_EQ(rc, 0) << err;
  ASSERT_EQ(list["certificates"].size(), 1u) << list;
  EXPECT_NE(list["certificates"][0]["subject"].asString().find("CN=store-test"),
            std::string::npos);
  EXPECT_EQ(list["certificates"][0]["certPath"].asString().rfind(stores[0], 0),
            0u);
}

}  // namespace
}  // namespace qor
