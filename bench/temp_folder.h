// A fresh folder under /tmp, removed with everything in it at the end of
// its scope.
#ifndef WENDREL_BENCH_TEMP_FOLDER_H_
#define WENDREL_BENCH_TEMP_FOLDER_H_

#include <string>

namespace wendrel::bench {

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // Empty when the folder could not be made.
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const {
    return path_ + "/" + name;
  }

 private:
  std::string path_;
};

// The whole content of a file; false when it cannot be read.
bool ReadFile(const std::string& path, std::string* out);
// Creates or replaces a file; false on any failure.
bool WriteFile(const std::string& path, const std::string& content);
bool CopyFile(const std::string& from, const std::string& to);

}  // namespace wendrel::bench

#endif  // WENDREL_BENCH_TEMP_FOLDER_H_
