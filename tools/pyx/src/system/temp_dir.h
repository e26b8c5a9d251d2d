// A private temporary folder (mode 0700), removed with its content.
#ifndef PYX_TEMP_DIR_H_
#define PYX_TEMP_DIR_H_

#include <string>

namespace pyx {

class TempDir {
 public:
  // Under $TMPDIR or /tmp; a local Failure when it cannot be made.
  explicit TempDir(const std::string& prefix);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const {
    return path_ + "/" + name;
  }
  // Leaves the folder in place when this goes away.
  void Keep() { keep_ = true; }

 private:
  std::string path_;
  bool keep_ = false;
};

}  // namespace pyx

#endif  // PYX_TEMP_DIR_H_
