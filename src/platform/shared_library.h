// Loading a companion library and finding its entries by ordinal.
#ifndef WENDREL_PLATFORM_SHARED_LIBRARY_H_
#define WENDREL_PLATFORM_SHARED_LIBRARY_H_

#include <string>

namespace wendrel::platform {

// A loaded shared object; closing it is the destructor's job. Move-only.
class SharedLibrary {
 public:
  SharedLibrary() = default;
  ~SharedLibrary();
  SharedLibrary(SharedLibrary&& other) noexcept;
  SharedLibrary& operator=(SharedLibrary&& other) noexcept;
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  // Loads the file at path with its symbols kept local. On failure returns
  // an unloaded object and sets *errorText (the loader's message) and
  // *errorNumber: ENOENT when the file does not exist, else the errno of a
  // failed attempt to open the file, else 0. Never prints.
  static SharedLibrary Open(const std::string& path, std::string* errorText,
                            int* errorNumber);

  bool IsLoaded() const { return handle_ != nullptr; }
  // The entry exported for ordinal n (the symbol "ordinal_<n>"), or null.
  void* Ordinal(int n) const;
  void Close() noexcept;

 private:
  explicit SharedLibrary(void* handle) : handle_(handle) {}
  void* handle_ = nullptr;
};

// The system's error number for a path too long to be tried (ENAMETOOLONG,
// ERROR_FILENAME_EXCED_RANGE), for the loader's failure line.
int NameTooLongError();

// The full path of the shared object that holds this code; empty when the
// system cannot tell.
std::string OwnModulePath();

}  // namespace wendrel::platform

#endif  // WENDREL_PLATFORM_SHARED_LIBRARY_H_
