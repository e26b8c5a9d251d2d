// The selection window as a GUI application meets it: this program has no
// console (it is linked with -mwindows), opens a window of its own, and
// calls LoadUserKeyCertDlg of wendrelPyx.dll with the reference Engine and
// Dialog beside it. A second thread plays the user with window messages:
// it finds the window, reads the list and the status line, selects, types
// the password, and presses OK, Enter, Esc, Cancel or the close box.
//
// window_test.sh makes the certificate stores and names them in the
// environment: TAVLO_TEST_STORE (the certificates below), TAVLO_TEST_MANY
// (200 certificates), TAVLO_TEST_EMPTY (no certificate), TAVLO_TEST_WORK
// (a folder for the policy file), and, for the screenshot,
// TAVLO_TEST_SHOT (a file to write the window's place into once it is
// drawn; the script then writes TAVLO_TEST_SHOT.done).
#include <gtest/gtest.h>
#include <windows.h>
// windows.h first: commctrl.h needs its types.
#include <commctrl.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/wide_text.h"
#include "wendrelPyx.h"

namespace {

using wendrel::base::Utf8FromWide;
using wendrel::base::WideFromUtf8;

constexpr wchar_t kWindowClass[] = L"TavloCertificateWindow";
constexpr int kListId = 1001;
constexpr int kPasswordId = 1003;
constexpr int kStatusId = 1004;
// Generous: a loaded machine under Wine can be slow; nothing is timed.
constexpr auto kPatience = std::chrono::seconds(90);

// The store's certificates, as window_test.sh makes them.
constexpr char kHangulOwner[] = "홍길동";
constexpr char kPlainOwner[] = "plain-user";
constexpr char kExpiredOwner[] = "expired-user";
constexpr char kOtherPolicyOwner[] = "other-policy-user";
constexpr char kBrokenKeyOwner[] = "broken-key-user";
constexpr char kPassword[] = "pw-4321 한글";
constexpr char kMainPolicy[] = "1.2.410.200004.5.2.1.2";

std::string Environment(const wchar_t* name) {
  wchar_t value[1024];
  const DWORD n = GetEnvironmentVariableW(name, value, 1024);
  return n > 0 && n < 1024 ? Utf8FromWide(std::wstring_view(value, n))
                           : std::string();
}

std::wstring Wide(const std::string& utf8) {
  return WideFromUtf8(utf8).value_or(L"");
}

std::string Text(HWND control) {
  wchar_t buffer[2048];
  const LRESULT n =
      SendMessageW(control, WM_GETTEXT, 2048, reinterpret_cast<LPARAM>(buffer));
  return Utf8FromWide(std::wstring_view(buffer, static_cast<std::size_t>(n)));
}

// Waits for `ready` to hold, looking every 20 ms; false after kPatience.
bool WaitFor(const std::function<bool()>& ready) {
  const auto end = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < end) {
    if (ready()) {
      return true;
    }
    Sleep(20);
  }
  return ready();
}

// The selection window as the user's side sees it.
struct Window {
  HWND hwnd = nullptr;
  HWND list() const { return GetDlgItem(hwnd, kListId); }
  HWND password() const { return GetDlgItem(hwnd, kPasswordId); }
  HWND status() const { return GetDlgItem(hwnd, kStatusId); }
  HWND ok() const { return GetDlgItem(hwnd, IDOK); }
  HWND cancel() const { return GetDlgItem(hwnd, IDCANCEL); }

  int Rows() const {
    return static_cast<int>(SendMessageW(list(), LVM_GETITEMCOUNT, 0, 0));
  }
  std::string Cell(int row, int column) const {
    wchar_t buffer[512];
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = buffer;
    item.cchTextMax = 512;
    const LRESULT n =
        SendMessageW(list(), LVM_GETITEMTEXTW, static_cast<WPARAM>(row),
                     reinterpret_cast<LPARAM>(&item));
    return Utf8FromWide(std::wstring_view(buffer, static_cast<std::size_t>(n)));
  }
  // The row whose owner is `owner`, or -1.
  int Find(const std::string& owner) const {
    for (int i = 0; i < Rows(); ++i) {
      if (Cell(i, 0) == owner) {
        return i;
      }
    }
    return -1;
  }
  int Selected() const {
    return static_cast<int>(SendMessageW(
        list(), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
  }
  void Select(int row) const {
    LVITEMW state{};
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(list(), LVM_SETITEMSTATE, static_cast<WPARAM>(row),
                 reinterpret_cast<LPARAM>(&state));
  }
  void Type(const std::string& password) const {
    SendMessageW(this->password(), WM_SETTEXT, 0,
                 reinterpret_cast<LPARAM>(Wide(password).c_str()));
  }
  // A key as the keyboard sends it, through the window's own loop.
  void Key(HWND control, WPARAM key) const {
    PostMessageW(control, WM_KEYDOWN, key, 1);
    PostMessageW(control, WM_KEYUP, key, 0xC0000001);
  }
  void Click(HWND button) const { PostMessageW(button, BM_CLICK, 0, 0); }
  std::string Status() const { return Text(status()); }
  bool WaitStatus(const std::string& part) const {
    return WaitFor([&] { return Status().find(part) != std::string::npos; });
  }
};

// The selection window once it is shown; none when the selection ended
// (`returned`) without showing it, or after kPatience.
Window WaitForWindow(const std::atomic<bool>& returned) {
  Window w;
  WaitFor([&] {
    const bool over = returned;  // before looking: a window shown counts
    w.hwnd = FindWindowW(kWindowClass, nullptr);
    if (w.hwnd != nullptr && IsWindowVisible(w.hwnd)) {
      return true;
    }
    w.hwnd = nullptr;
    return over;
  });
  return w;
}

struct Outcome {
  std::optional<std::string> certID;
  int32_t code = -1;
  std::string subject;
};

// This program's own main window: the application the selection window
// is shown over.
class HostWindow {
 public:
  HostWindow() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"TavloTestHost";
    RegisterClassW(&wc);
    hwnd_ = CreateWindowExW(0, L"TavloTestHost", L"host",
                            WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 900, 700,
                            nullptr, nullptr, wc.hInstance, nullptr);
    SetForegroundWindow(hwnd_);
    SetActiveWindow(hwnd_);
  }
  ~HostWindow() { DestroyWindow(hwnd_); }
  HWND get() const { return hwnd_; }

 private:
  HWND hwnd_ = nullptr;
};

class SelectionWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Standard output is a pipe here: unbuffered, so a crash loses nothing,
    // and a crash says where it happened.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    SetUnhandledExceptionFilter([](EXCEPTION_POINTERS* e) -> LONG {
      std::printf("crash: exception %08lx at %p\n",
                  e->ExceptionRecord->ExceptionCode,
                  e->ExceptionRecord->ExceptionAddress);
      return EXCEPTION_EXECUTE_HANDLER;
    });
    ASSERT_EQ(Initialize(), 0u);
    ASSERT_EQ(SetCharset("UTF-8", "UTF-8"), 0u);
    // A window as the Dialog makes it: where none can be made, no case can
    // show one, and the run ends here with the system's reason.
    HWND probe = CreateWindowExW(WS_EX_DLGMODALFRAME, L"STATIC", L"probe",
                                 WS_POPUP | WS_CAPTION, 0, 0, 100, 100, nullptr,
                                 nullptr, GetModuleHandleW(nullptr), nullptr);
    const DWORD error = GetLastError();
    ASSERT_NE(probe, nullptr)
        << "no window can be made on this desktop (error " << error
        << "): under Wine, the desktop process started without a display";
    DestroyWindow(probe);
  }
  static void TearDownTestSuite() { Destroy(); }

  void SetUp() override {
    store_ = Environment(L"TAVLO_TEST_STORE");
    ASSERT_FALSE(store_.empty()) << "run through window_test.sh";
    UseStore(store_);
  }
  void TearDown() override { UnloadUserKeyCert(); }

  // The Engine lists the user's stores and QOR_NPKI_DIR.
  static void UseStore(const std::string& folder) {
    SetEnvironmentVariableW(L"QOR_NPKI_DIR", Wide(folder).c_str());
  }

  // Writes and loads a policy file: which policies are shown, whether
  // expired certificates are allowed.
  static void Policy(const char* anyView, const char* usePolicy,
                     const char* allowExpired) {
    char* path = SetPolicyPath(Environment(L"TAVLO_TEST_WORK").c_str(), "gui");
    ASSERT_NE(path, nullptr) << GetLastErrorCode();
    MEMFree(path);
    const ConfigRecord records[] = {
        {"CERTIFICATE", "anyView", anyView},
        {"CERTIFICATE", "usePolicy", usePolicy},
        {"CERTIFICATE", "allowExpired", allowExpired}};
    const int32_t counts[] = {3};
    ASSERT_EQ(SavePolicyFile(records, 1, counts), 0u);
    ASSERT_EQ(LoadPolicyFile(), 0u);
  }

  // Runs LoadUserKeyCertDlg on this thread while `user` plays the user on
  // another; the user's checks are gtest assertions of their own.
  Outcome Select(const std::function<void(const Window&)>& user) {
    std::atomic<bool> finished{false};
    std::atomic<bool> returned{false};
    std::thread player([&] {
      const Window w = WaitForWindow(returned);
      if (w.hwnd == nullptr) {
        ADD_FAILURE() << "no selection window appeared";
      } else {
        user(w);
      }
      finished = true;
    });
    Outcome out;
    char* id = LoadUserKeyCertDlg();
    returned = true;
    out.code = GetLastErrorCode();
    if (id != nullptr) {
      out.certID = id;
      MEMFree(id);
      if (char* subject = GetCertSubjectDN()) {
        out.subject = subject;
        MEMFree(subject);
      }
    }
    // The window is gone once the call returns.
    EXPECT_EQ(FindWindowW(kWindowClass, nullptr), nullptr);
    player.join();
    EXPECT_TRUE(finished);
    return out;
  }

  std::string store_;
};

TEST_F(SelectionWindow, ChooseWithTheRightPassword) {
  Policy("Y", "", "N");
  HostWindow host;
  const Outcome out = Select([&](const Window& w) {
    // Standard controls, in the order Tab walks, owned by the host.
    EXPECT_EQ(GetWindow(w.hwnd, GW_OWNER), host.get());
    EXPECT_FALSE(IsWindowEnabled(host.get()));
    EXPECT_EQ(Text(w.hwnd), "인증서 선택");
    EXPECT_NE(GetWindowLongW(w.list(), GWL_STYLE) & LVS_REPORT, 0);
    EXPECT_NE(GetWindowLongW(w.password(), GWL_STYLE) & ES_PASSWORD, 0);
    EXPECT_EQ(Text(w.ok()), "확인");
    EXPECT_EQ(Text(w.cancel()), "취소");
    EXPECT_EQ(GetNextDlgTabItem(w.hwnd, w.list(), FALSE), w.password());
    EXPECT_EQ(GetNextDlgTabItem(w.hwnd, w.password(), FALSE), w.ok());
    EXPECT_EQ(GetNextDlgTabItem(w.hwnd, w.ok(), FALSE), w.cancel());
    EXPECT_EQ(GetNextDlgTabItem(w.hwnd, w.cancel(), FALSE), w.list());
    // Laid out for its monitor: per-monitor DPI aware.
    using Context = DPI_AWARENESS_CONTEXT(WINAPI*)(HWND);
    using Awareness = DPI_AWARENESS(WINAPI*)(DPI_AWARENESS_CONTEXT);
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    auto context = reinterpret_cast<Context>(reinterpret_cast<void*>(
        GetProcAddress(user32, "GetWindowDpiAwarenessContext")));
    auto awareness = reinterpret_cast<Awareness>(reinterpret_cast<void*>(
        GetProcAddress(user32, "GetAwarenessFromDpiAwarenessContext")));
    if (context != nullptr && awareness != nullptr) {
      EXPECT_EQ(awareness(context(w.hwnd)), DPI_AWARENESS_PER_MONITOR_AWARE);
    }
    using ForWindow = UINT(WINAPI*)(HWND);
    auto dpiOf = reinterpret_cast<ForWindow>(
        reinterpret_cast<void*>(GetProcAddress(user32, "GetDpiForWindow")));
    const int dpi = dpiOf != nullptr ? static_cast<int>(dpiOf(w.hwnd)) : 96;
    if (const std::string want = Environment(L"TAVLO_TEST_DPI");
        !want.empty()) {
      EXPECT_EQ(dpi, std::stoi(want));
    }
    // Sized and lettered for that DPI: 600 by 402 at 96, twice at 192.
    RECT client{};
    GetClientRect(w.hwnd, &client);
    EXPECT_EQ(client.right, MulDiv(600, dpi, 96));
    EXPECT_EQ(client.bottom, MulDiv(402, dpi, 96));
    LOGFONTW font{};
    GetObjectW(
        reinterpret_cast<HFONT>(SendMessageW(w.list(), WM_GETFONT, 0, 0)),
        sizeof font, &font);
    EXPECT_GE(std::abs(font.lfHeight), MulDiv(11, dpi, 96)) << font.lfHeight;

    const int row = w.Find(kPlainOwner);
    ASSERT_GE(row, 0);
    EXPECT_EQ(w.Cell(row, 1), kMainPolicy);  // no policy name: the OID
    EXPECT_NE(w.Cell(row, 2).find("-"), std::string::npos);  // YYYY-MM-DD
    EXPECT_EQ(w.Cell(row, 2).find("만료"), std::string::npos);
    EXPECT_EQ(w.Cell(row, 3), "WendrelTestCA");
    w.Select(row);
    w.Type(kPassword);
    w.Click(w.ok());
  });
  ASSERT_TRUE(out.certID) << out.code;
  EXPECT_EQ(out.code, 0);
  EXPECT_NE(out.subject.find(std::string("CN=") + kPlainOwner),
            std::string::npos)
      << out.subject;
  EXPECT_TRUE(IsWindowEnabled(host.get()));
}

TEST_F(SelectionWindow, WrongPasswordIsToldAndWipedThenTheRightOne) {
  Policy("Y", "", "N");
  const Outcome out = Select([](const Window& w) {
    const int row = w.Find(kHangulOwner);
    ASSERT_GE(row, 0);
    w.Select(row);
    w.Type("not the password");
    w.Key(w.password(), VK_RETURN);  // Enter is OK
    ASSERT_TRUE(w.WaitStatus("암호가 올바르지 않습니다")) << w.Status();
    EXPECT_EQ(Text(w.password()), "");  // wiped after the attempt
    EXPECT_EQ(w.Selected(), row);       // the window stays as it was
    w.Type(kPassword);
    w.Key(w.password(), VK_RETURN);
  });
  ASSERT_TRUE(out.certID) << out.code;
  EXPECT_NE(out.subject.find(std::string("CN=") + kHangulOwner),
            std::string::npos)
      << out.subject;
}

TEST_F(SelectionWindow, CancelEscAndTheCloseBoxCancel) {
  Policy("Y", "", "N");
  const struct {
    const char* name;
    std::function<void(const Window&)> cancel;
  } kCases[] = {
      {"Cancel", [](const Window& w) { w.Click(w.cancel()); }},
      {"Esc in the list", [](const Window& w) { w.Key(w.list(), VK_ESCAPE); }},
      {"Esc in the password",
       [](const Window& w) {
         w.Type("half typed");
         w.Key(w.password(), VK_ESCAPE);
       }},
      {"the close box",
       [](const Window& w) {
         PostMessageW(w.hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
       }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const Outcome out = Select(c.cancel);
    EXPECT_FALSE(out.certID);
    EXPECT_EQ(out.code, 2001);
  }
}

TEST_F(SelectionWindow, ExpiredRefusedUnlessAllowed) {
  Policy("Y", "", "N");
  const Outcome refused = Select([](const Window& w) {
    const int row = w.Find(kExpiredOwner);
    ASSERT_GE(row, 0);
    EXPECT_NE(w.Cell(row, 2).find("만료됨, 사용 불가"), std::string::npos)
        << w.Cell(row, 2);
    w.Select(row);
    w.Type(kPassword);
    w.Click(w.ok());
    ASSERT_TRUE(w.WaitStatus("만료된 인증서")) << w.Status();
    EXPECT_EQ(Text(w.password()), "");
    w.Click(w.cancel());
  });
  EXPECT_FALSE(refused.certID);
  EXPECT_EQ(refused.code, 2001);

  Policy("Y", "", "Y");
  const Outcome allowed = Select([](const Window& w) {
    const int row = w.Find(kExpiredOwner);
    ASSERT_GE(row, 0);
    const std::string expiry = w.Cell(row, 2);
    EXPECT_NE(expiry.find("만료됨"), std::string::npos) << expiry;
    EXPECT_EQ(expiry.find("사용 불가"), std::string::npos) << expiry;
    w.Select(row);
    w.Type(kPassword);
    w.Click(w.ok());
  });
  ASSERT_TRUE(allowed.certID) << allowed.code;
  EXPECT_NE(allowed.subject.find(kExpiredOwner), std::string::npos);
}

TEST_F(SelectionWindow, UnusableKeyIsToldAndAnotherCanBeChosen) {
  Policy("Y", "", "Y");
  const Outcome out = Select([](const Window& w) {
    const int broken = w.Find(kBrokenKeyOwner);
    ASSERT_GE(broken, 0);
    w.Select(broken);
    w.Type(kPassword);
    w.Click(w.ok());
    ASSERT_TRUE(w.WaitStatus("개인키 파일을 사용할 수 없습니다")) << w.Status();
    const int row = w.Find(kPlainOwner);
    ASSERT_GE(row, 0);
    w.Select(row);
    EXPECT_EQ(w.Status(), "");  // that outcome was the other certificate's
    w.Type(kPassword);
    w.Click(w.ok());
  });
  ASSERT_TRUE(out.certID) << out.code;
  EXPECT_NE(out.subject.find(std::string("CN=") + kPlainOwner),
            std::string::npos)
      << out.subject;
}

TEST_F(SelectionWindow, PolicyFilterHidesOtherPolicies) {
  Policy("N", kMainPolicy, "Y");
  const Outcome out = Select([](const Window& w) {
    EXPECT_GE(w.Find(kPlainOwner), 0);
    EXPECT_EQ(w.Find(kOtherPolicyOwner), -1);
    w.Click(w.cancel());
  });
  EXPECT_EQ(out.code, 2001);
  Policy("Y", "", "Y");
  Select([](const Window& w) {
    EXPECT_GE(w.Find(kOtherPolicyOwner), 0);
    w.Click(w.cancel());
  });
}

TEST_F(SelectionWindow, EmptyStoreNamesTheFoldersSearched) {
  Policy("N", kMainPolicy, "Y");
  const std::string empty = Environment(L"TAVLO_TEST_EMPTY");
  UseStore(empty);
  const Outcome out = Select([&](const Window& w) {
    EXPECT_EQ(w.Rows(), 0);
    ASSERT_TRUE(w.WaitStatus("인증서가 없습니다")) << w.Status();
    EXPECT_NE(w.Status().find(empty), std::string::npos) << w.Status();
    EXPECT_NE(w.Status().find("NPKI"), std::string::npos) << w.Status();
    EXPECT_FALSE(IsWindowEnabled(w.ok()));
    EXPECT_FALSE(IsWindowEnabled(w.password()));
    w.Key(w.cancel(), VK_ESCAPE);
  });
  EXPECT_FALSE(out.certID);
  EXPECT_EQ(out.code, 2001);
}

TEST_F(SelectionWindow, TwoHundredCertificates) {
  Policy("Y", "", "Y");
  UseStore(Environment(L"TAVLO_TEST_MANY"));
  const Outcome out = Select([](const Window& w) {
    EXPECT_GE(w.Rows(), 200);
    const int row = w.Find("many-199");
    ASSERT_GE(row, 0);
    w.Select(row);
    SendMessageW(w.list(), LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
    w.Type(kPassword);
    w.Click(w.ok());
  });
  ASSERT_TRUE(out.certID) << out.code;
  EXPECT_NE(out.subject.find("CN=many-199"), std::string::npos) << out.subject;
}

TEST_F(SelectionWindow, HangulSubjectsShowAndTypeAheadFindsThem) {
  Policy("Y", "", "Y");
  const Outcome out = Select([](const Window& w) {
    const int row = w.Find(kHangulOwner);
    ASSERT_GE(row, 0) << "no row for the Hangul owner";
    const int other = w.Find(kPlainOwner);
    ASSERT_GE(other, 0);
    w.Select(other);
    SetFocus(w.list());
    // The first letter typed in the list selects the row it begins.
    PostMessageW(w.list(), WM_CHAR, Wide(kHangulOwner)[0], 1);
    ASSERT_TRUE(WaitFor([&] { return w.Selected() == row; })) << w.Selected();
    w.Type("wrong");
    w.Key(w.list(), VK_RETURN);
    ASSERT_TRUE(w.WaitStatus("암호가 올바르지 않습니다")) << w.Status();

    const std::string shot = Environment(L"TAVLO_TEST_SHOT");
    if (!shot.empty()) {
      RECT r{};
      GetWindowRect(w.hwnd, &r);
      if (FILE* f = _wfopen(Wide(shot + ".tmp").c_str(), L"w")) {
        std::fprintf(f, "%ldx%ld+%ld+%ld\n", r.right - r.left, r.bottom - r.top,
                     r.left, r.top);
        std::fclose(f);
        MoveFileExW(Wide(shot + ".tmp").c_str(), Wide(shot).c_str(),
                    MOVEFILE_REPLACE_EXISTING);
      }
      const std::wstring done = Wide(shot + ".done");
      EXPECT_TRUE(WaitFor([&] {
        return GetFileAttributesW(done.c_str()) != INVALID_FILE_ATTRIBUTES;
      })) << "no screenshot taken";
    }
    w.Type(kPassword);
    w.Key(w.password(), VK_RETURN);
  });
  ASSERT_TRUE(out.certID) << out.code;
  EXPECT_NE(out.subject.find(kHangulOwner), std::string::npos) << out.subject;
}

}  // namespace
