// A fresh folder under TMPDIR (or /tmp), removed with everything in it.
#ifndef TSA_TESTS_TEMP_DIR_H_
#define TSA_TESTS_TEMP_DIR_H_

#include <string>
#include <string_view>

namespace tsatest {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + name.
  std::string Sub(std::string_view name) const;
  // Creates the folder path()/name and returns its path.
  std::string MakeDir(std::string_view name) const;

 private:
  std::string path_;
};

void WriteFile(const std::string& path, std::string_view bytes);
std::string ReadFile(const std::string& path);

}  // namespace tsatest

#endif  // TSA_TESTS_TEMP_DIR_H_
