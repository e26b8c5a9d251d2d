// TavloDialog64.dll where nobody can be asked: the selection ends at once
// with no result and without calling back into the host, so a batch job or
// a service neither blocks nor changes the Engine's settings. Nobody can be
// asked in a process without a console that asks for the console front,
// nor in one without a console whose window station has no desktop anyone
// sees (a service's), where no window can be shown.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<std::string> gCalls;

char* Copy(const char* text) {
  const std::size_t n = std::strlen(text) + 1;
  char* p = static_cast<char*>(std::malloc(n));
  std::memcpy(p, text, n);
  return p;
}

const char* List(const char*, const char*) {
  gCalls.push_back("list");
  return R"({"certificates":[{"subject":"CN=A","certPath":"c","keyPath":"k"}]})";
}
char* Load(const char*, const char*, const char*) {
  gCalls.push_back("load");
  return Copy("id");
}
char* Release(const char*) {
  gCalls.push_back("release");
  return Copy("{}");
}
char* AllowExpired(const char*) {
  gCalls.push_back("allowExpired");
  return Copy("{}");
}

template <typename T>
T Entry(HMODULE module, int ordinal) {
  FARPROC p = GetProcAddress(module, MAKEINTRESOURCEA(ordinal));
  T entry = nullptr;
  static_assert(sizeof entry == sizeof p);
  std::memcpy(&entry, &p, sizeof entry);
  return entry;
}

}  // namespace

// The Dialog library looks MEMFree up by name in the module of the
// callbacks, as it does in wendrelPyx.dll.
extern "C" __declspec(dllexport) void MEMFree(void* p);
extern "C" void MEMFree(void* p) { std::free(p); }

// The window station of a service: not visible, so no window is shown in
// it. Switches the process to a new one, and back when done.
class InvisibleStation {
 public:
  InvisibleStation()
      : saved_(GetProcessWindowStation()),
        station_(CreateWindowStationW(nullptr, 0, WINSTA_ALL_ACCESS, nullptr)) {
    if (station_ != nullptr) {
      switched_ = SetProcessWindowStation(station_) != 0;
    }
  }
  ~InvisibleStation() {
    if (switched_) {
      SetProcessWindowStation(saved_);
    }
    if (station_ != nullptr) {
      CloseWindowStation(station_);
    }
  }
  bool ok() const { return switched_; }

 private:
  HWINSTA saved_;
  HWINSTA station_;
  bool switched_ = false;
};

TEST(DialogWithoutConsole, CancelsAtOnceWithoutCallingTheHost) {
  // Whatever console ctest or a terminal gave this process goes away.
  FreeConsole();
  HMODULE dialog = LoadLibraryW(L"" DIALOG_FILE);
  ASSERT_NE(dialog, nullptr) << GetLastError();
  using Register = int (*)(const char* (*)(const char*, const char*),
                           char* (*)(const char*, const char*, const char*),
                           char* (*)(const char*), char* (*)(const char*));
  using Select = const char* (*)(const char*, const char*);
  const auto registerCallbacks = Entry<Register>(dialog, 3);
  const auto select = Entry<Select>(dialog, 2);
  ASSERT_NE(registerCallbacks, nullptr);
  ASSERT_NE(select, nullptr);
  ASSERT_EQ(registerCallbacks(List, Load, Release, AllowExpired), 0);

  // A selection that waited for a key or a click would never return here:
  // nobody types, and the test's time limit ends it as a failure.
  {
    SCOPED_TRACE("the console front asked for");
    SetEnvironmentVariableW(L"TAVLO_DIALOG_FRONT", L"Console");
    EXPECT_EQ(select("", "N"), nullptr);
    EXPECT_TRUE(gCalls.empty()) << gCalls.front();
    SetEnvironmentVariableW(L"TAVLO_DIALOG_FRONT", nullptr);
  }
  {
    SCOPED_TRACE("the window, in a window station nobody sees");
    InvisibleStation station;
    ASSERT_TRUE(station.ok()) << GetLastError();
    EXPECT_EQ(select("", "N"), nullptr);
    EXPECT_TRUE(gCalls.empty()) << gCalls.front();
  }
  FreeLibrary(dialog);
}
