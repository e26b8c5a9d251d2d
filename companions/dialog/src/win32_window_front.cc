// The selection window on Windows: a modal window of standard controls (a
// list view in report mode, a password edit, OK and Cancel), owned by the
// calling process's active top-level window and run on the calling thread
// by its own message loop. Texts are the Korean ones of window_text.cc,
// handed to the system as UTF-16; the window follows the DPI of its
// monitor.
#include <windows.h>
// windows.h first: commctrl.h needs its types.
#include <commctrl.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/wide_text.h"
#include "base/win32_module.h"
#include "base/wipe.h"
#include "front.h"
#include "window_text.h"

namespace tavlo {
namespace {

constexpr wchar_t kClassName[] = L"TavloCertificateWindow";
constexpr int kListLabelId = 1000;
constexpr int kListId = 1001;
constexpr int kPasswordLabelId = 1002;
constexpr int kPasswordId = 1003;
constexpr int kStatusId = 1004;
constexpr int kMaxPasswordChars = 256;  // at most 1024 bytes of UTF-8

// The layout at 96 dots per inch; every number is scaled to the window's.
constexpr int kMargin = 12;
constexpr int kClientWidth = 600;
constexpr int kLabelHeight = 18;
constexpr int kListTop = kMargin + kLabelHeight + 2;
constexpr int kListHeight = 240;
constexpr int kPasswordTop = kListTop + kListHeight + 12;
constexpr int kPasswordLabelWidth = 110;
constexpr int kEditWidth = 260;
constexpr int kEditHeight = 24;
constexpr int kStatusTop = kPasswordTop + kEditHeight + 10;
constexpr int kStatusHeight = 36;
constexpr int kButtonTop = kStatusTop + kStatusHeight + 8;
constexpr int kButtonWidth = 90;
constexpr int kButtonHeight = 28;
constexpr int kClientHeight = kButtonTop + kButtonHeight + kMargin;
constexpr std::array<int, 4> kColumnWidths = {160, 150, 150, 110};

std::wstring Wide(std::string_view utf8) {
  return wendrel::base::WideFromCodePage(utf8, CP_UTF8, false)
      .value_or(std::wstring());
}

template <typename T>
T Lookup(HMODULE module, const char* name) {
  FARPROC entry = module != nullptr ? GetProcAddress(module, name) : nullptr;
  T function = nullptr;
  static_assert(sizeof function == sizeof entry);
  std::memcpy(&function, &entry, sizeof function);
  return function;
}

// The per-monitor DPI calls exist from Windows 10 (1607) on; without them
// the system scales the window as a picture.
struct DpiCalls {
  using SetContext = DPI_AWARENESS_CONTEXT(WINAPI*)(DPI_AWARENESS_CONTEXT);
  using ForWindow = UINT(WINAPI*)(HWND);
  using ParametersForDpi = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
  using AdjustForDpi = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
  SetContext setContext = nullptr;
  ForWindow forWindow = nullptr;
  ParametersForDpi parameters = nullptr;
  AdjustForDpi adjust = nullptr;
};

const DpiCalls& Dpi() {
  static const DpiCalls calls = [] {
    const HMODULE user = GetModuleHandleW(L"user32.dll");
    DpiCalls c;
    c.setContext =
        Lookup<DpiCalls::SetContext>(user, "SetThreadDpiAwarenessContext");
    c.forWindow = Lookup<DpiCalls::ForWindow>(user, "GetDpiForWindow");
    c.parameters =
        Lookup<DpiCalls::ParametersForDpi>(user, "SystemParametersInfoForDpi");
    c.adjust = Lookup<DpiCalls::AdjustForDpi>(user, "AdjustWindowRectExForDpi");
    return c;
  }();
  return calls;
}

// A service's window station has no desktop anyone sees: no window there.
bool InteractiveStation() {
  USEROBJECTFLAGS flags{};
  DWORD needed = 0;
  if (!GetUserObjectInformationW(GetProcessWindowStation(), UOI_FLAGS, &flags,
                                 sizeof flags, &needed)) {
    return true;  // unknown: creating the window tells
  }
  return (flags.dwFlags & WSF_VISIBLE) != 0;
}

// The window the user works in, when it belongs to this process; the
// selection window is owned by it and keeps it disabled while open.
HWND ActiveTopLevelWindow() {
  for (HWND w : {GetActiveWindow(), GetForegroundWindow()}) {
    if (w == nullptr) {
      continue;
    }
    HWND root = GetAncestor(w, GA_ROOT);
    DWORD process = 0;
    GetWindowThreadProcessId(root, &process);
    if (root != nullptr && process == GetCurrentProcessId() &&
        IsWindowVisible(root)) {
      return root;
    }
  }
  return nullptr;
}

int CALLBACK CollectFace(const LOGFONTW* font, const TEXTMETRICW*, DWORD,
                         LPARAM faces) {
  if (font->lfFaceName[0] != L'@') {  // vertical variants
    reinterpret_cast<std::vector<std::wstring>*>(faces)->push_back(
        font->lfFaceName);
  }
  return 1;
}

// The faces that hold Hangul: the system's message font when it is one of
// them, else the Korean system font, else the first there is.
std::wstring HangulFace(const wchar_t* messageFace) {
  std::vector<std::wstring> faces;
  HDC screen = GetDC(nullptr);
  if (screen == nullptr) {
    return messageFace;
  }
  LOGFONTW query{};
  query.lfCharSet = HANGEUL_CHARSET;
  EnumFontFamiliesExW(screen, &query, CollectFace,
                      reinterpret_cast<LPARAM>(&faces), 0);
  ReleaseDC(nullptr, screen);
  for (const wchar_t* wanted : {messageFace, L"Malgun Gothic"}) {
    for (const std::wstring& f : faces) {
      if (f == wanted) {
        return f;
      }
    }
  }
  return faces.empty() ? std::wstring(messageFace) : faces.front();
}

class WindowFront final : public FormFront {
 public:
  WindowFront() = default;
  ~WindowFront() override;
  WindowFront(const WindowFront&) = delete;
  WindowFront& operator=(const WindowFront&) = delete;

  // Makes the window, hidden; false when none can be made here.
  bool Create();

  void ShowCertificates(const std::vector<CertEntry>& certs,
                        bool expiredRefused) override;
  Choice AwaitChoice(SecretBuffer& password) override;
  void ShowStatus(const FormStatus& status) override;

 private:
  enum class Wait { kNone, kOk, kCancel };

  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM w, LPARAM l);
  LRESULT Handle(UINT message, WPARAM w, LPARAM l);
  HWND Child(const wchar_t* cls, std::string_view text, DWORD style,
             DWORD exStyle, int id);
  void UseDpi(UINT dpi, const RECT* suggested);
  int Scale(int v) const { return MulDiv(v, static_cast<int>(dpi_), 96); }
  void ReadPassword(SecretBuffer& out);
  void ClearPassword();

  HINSTANCE module_ = nullptr;
  HWND window_ = nullptr;
  HWND owner_ = nullptr;
  bool ownerDisabled_ = false;
  HWND listLabel_ = nullptr;
  HWND list_ = nullptr;
  HWND passwordLabel_ = nullptr;
  HWND password_ = nullptr;
  HWND status_ = nullptr;
  HWND ok_ = nullptr;
  HWND cancel_ = nullptr;
  HWND lastFocus_ = nullptr;
  HFONT font_ = nullptr;
  std::wstring face_;
  UINT dpi_ = 96;
  DPI_AWARENESS_CONTEXT savedContext_ = nullptr;
  bool classRegistered_ = false;
  bool closing_ = false;
  bool empty_ = true;
  Wait wait_ = Wait::kNone;
  bool quit_ = false;
  WPARAM quitCode_ = 0;
};

WindowFront::~WindowFront() {
  closing_ = true;
  // The owner first, so the system hands the activation back to it.
  if (ownerDisabled_) {
    EnableWindow(owner_, TRUE);
  }
  if (window_ != nullptr) {
    DestroyWindow(window_);
  }
  if (font_ != nullptr) {
    DeleteObject(font_);
  }
  // A library may be unloaded; a class left behind would point into it.
  if (classRegistered_) {
    UnregisterClassW(kClassName, module_);
  }
  if (savedContext_ != nullptr) {
    Dpi().setContext(savedContext_);
  }
  // A quit request that arrived in this loop belongs to the host's loop.
  if (quit_) {
    PostQuitMessage(static_cast<int>(quitCode_));
  }
}

bool WindowFront::Create() {
  if (!InteractiveStation()) {
    return false;
  }
  module_ = wendrel::base::ModuleOf(reinterpret_cast<const void*>(&Proc));
  INITCOMMONCONTROLSEX controls{sizeof controls,
                                ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  // Sharp at every scale: the window is laid out for its monitor's DPI,
  // whatever the host process declared. Put back when the window goes.
  if (Dpi().setContext != nullptr) {
    savedContext_ =
        Dpi().setContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    if (savedContext_ == nullptr) {
      savedContext_ = Dpi().setContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE);
    }
  }
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = Proc;
  wc.hInstance = module_;
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = kClassName;
  if (RegisterClassExW(&wc) != 0) {
    classRegistered_ = true;
  } else if (GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return false;  // a selection nested in this one's loop shares the class
  }
  owner_ = ActiveTopLevelWindow();
  const WindowLabels& labels = Labels();
  window_ = CreateWindowExW(
      WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT, kClassName,
      Wide(labels.title).c_str(),
      WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN, 0, 0, kClientWidth,
      kClientHeight, owner_, nullptr, module_, this);
  if (window_ == nullptr) {
    return false;
  }
  // Created in the order Tab walks; each label stands before the control
  // it names, so screen readers and the mnemonics find it.
  listLabel_ = Child(L"STATIC", labels.listLabel, SS_LEFT, 0, kListLabelId);
  list_ = Child(WC_LISTVIEWW, "",
                LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_TABSTOP,
                WS_EX_CLIENTEDGE, kListId);
  passwordLabel_ =
      Child(L"STATIC", labels.passwordLabel, SS_LEFT, 0, kPasswordLabelId);
  password_ = Child(L"EDIT", "", ES_PASSWORD | ES_AUTOHSCROLL | WS_TABSTOP,
                    WS_EX_CLIENTEDGE, kPasswordId);
  status_ = Child(L"STATIC", "", SS_LEFT | SS_NOPREFIX, 0, kStatusId);
  ok_ = Child(L"BUTTON", labels.ok, BS_DEFPUSHBUTTON | WS_TABSTOP, 0, IDOK);
  cancel_ =
      Child(L"BUTTON", labels.cancel, BS_PUSHBUTTON | WS_TABSTOP, 0, IDCANCEL);
  if (listLabel_ == nullptr || list_ == nullptr || passwordLabel_ == nullptr ||
      password_ == nullptr || status_ == nullptr || ok_ == nullptr ||
      cancel_ == nullptr) {
    return false;
  }
  SendMessageW(list_, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT,
               LVS_EX_FULLROWSELECT);
  const std::array<std::string_view, 4> headers = {
      labels.ownerColumn, labels.purposeColumn, labels.expiryColumn,
      labels.issuerColumn};
  for (std::size_t i = 0; i < headers.size(); ++i) {
    std::wstring header = Wide(headers[i]);
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    column.pszText = header.data();
    column.cx = kColumnWidths[i];
    column.iSubItem = static_cast<int>(i);
    SendMessageW(list_, LVM_INSERTCOLUMNW, i,
                 reinterpret_cast<LPARAM>(&column));
  }
  SendMessageW(password_, EM_SETLIMITTEXT, kMaxPasswordChars, 0);
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
  face_ = HangulFace(metrics.lfMessageFont.lfFaceName);
  UINT dpi = 96;
  if (Dpi().forWindow != nullptr) {
    dpi = Dpi().forWindow(window_);
  } else if (HDC screen = GetDC(nullptr)) {
    dpi = static_cast<UINT>(GetDeviceCaps(screen, LOGPIXELSY));
    ReleaseDC(nullptr, screen);
  }
  UseDpi(dpi == 0 ? 96 : dpi, nullptr);
  return true;
}

HWND WindowFront::Child(const wchar_t* cls, std::string_view text, DWORD style,
                        DWORD exStyle, int id) {
  return CreateWindowExW(exStyle, cls, Wide(text).c_str(),
                         WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10, window_,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                         module_, nullptr);
}

void WindowFront::UseDpi(UINT dpi, const RECT* suggested) {
  dpi_ = dpi;
  // The message font at this DPI, in a face that holds Hangul.
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  LOGFONTW lf{};
  if (Dpi().parameters != nullptr &&
      Dpi().parameters(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0,
                       dpi)) {
    lf = metrics.lfMessageFont;
  } else {
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    lf = metrics.lfMessageFont;
    HDC screen = GetDC(nullptr);
    const int system =
        screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen != nullptr) {
      ReleaseDC(nullptr, screen);
    }
    lf.lfHeight = MulDiv(lf.lfHeight, static_cast<int>(dpi), system);
  }
  if (face_ != lf.lfFaceName && face_.size() < LF_FACESIZE) {
    std::wmemcpy(lf.lfFaceName, face_.c_str(), face_.size() + 1);
    lf.lfCharSet = DEFAULT_CHARSET;
  }
  HFONT font = CreateFontIndirectW(&lf);
  for (HWND child :
       {listLabel_, list_, passwordLabel_, password_, status_, ok_, cancel_}) {
    SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
  if (font_ != nullptr) {
    DeleteObject(font_);
  }
  font_ = font;

  RECT frame{0, 0, Scale(kClientWidth), Scale(kClientHeight)};
  const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_STYLE));
  const DWORD exStyle =
      static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_EXSTYLE));
  if (Dpi().adjust != nullptr) {
    Dpi().adjust(&frame, style, FALSE, exStyle, dpi);
  } else {
    AdjustWindowRectEx(&frame, style, FALSE, exStyle);
  }
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  int x = 0;
  int y = 0;
  if (suggested != nullptr) {
    x = suggested->left;
    y = suggested->top;
  } else {
    // Centred on the owner, or on the monitor where the pointer is, and
    // kept inside that monitor's work area.
    POINT cursor{};
    GetCursorPos(&cursor);
    HMONITOR monitor = owner_ != nullptr
                           ? MonitorFromWindow(owner_, MONITOR_DEFAULTTONEAREST)
                           : MonitorFromPoint(cursor, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoW(monitor, &info);
    RECT around = info.rcWork;
    if (owner_ != nullptr) {
      GetWindowRect(owner_, &around);
    }
    x = around.left + ((around.right - around.left) - width) / 2;
    y = around.top + ((around.bottom - around.top) - height) / 2;
    const RECT& work = info.rcWork;
    x = std::max<int>(work.left, std::min<int>(x, work.right - width));
    y = std::max<int>(work.top, std::min<int>(y, work.bottom - height));
  }
  SetWindowPos(window_, nullptr, x, y, width, height,
               SWP_NOZORDER | SWP_NOACTIVATE);

  const int inner = kClientWidth - 2 * kMargin;
  struct Place {
    HWND control;
    int x, y, w, h;
  };
  const Place places[] = {
      {listLabel_, kMargin, kMargin, inner, kLabelHeight},
      {list_, kMargin, kListTop, inner, kListHeight},
      {passwordLabel_, kMargin, kPasswordTop + 4, kPasswordLabelWidth,
       kLabelHeight},
      {password_, kMargin + kPasswordLabelWidth, kPasswordTop, kEditWidth,
       kEditHeight},
      {status_, kMargin, kStatusTop, inner, kStatusHeight},
      {ok_, kClientWidth - kMargin - 2 * kButtonWidth - 8, kButtonTop,
       kButtonWidth, kButtonHeight},
      {cancel_, kClientWidth - kMargin - kButtonWidth, kButtonTop, kButtonWidth,
       kButtonHeight},
  };
  for (const Place& p : places) {
    MoveWindow(p.control, Scale(p.x), Scale(p.y), Scale(p.w), Scale(p.h), TRUE);
  }
  for (std::size_t i = 0; i < kColumnWidths.size(); ++i) {
    SendMessageW(list_, LVM_SETCOLUMNWIDTH, i, Scale(kColumnWidths[i]));
  }
}

void WindowFront::ShowCertificates(const std::vector<CertEntry>& certs,
                                   bool expiredRefused) {
  empty_ = certs.empty();
  SendMessageW(list_, WM_SETREDRAW, FALSE, 0);
  int first = -1;
  for (std::size_t i = 0; i < certs.size(); ++i) {
    const CertEntry& c = certs[i];
    std::array<std::wstring, 4> cells = {
        Wide(OwnerText(c)), Wide(PurposeText(c)),
        Wide(ExpiryText(c, expiredRefused)), Wide(IssuerText(c))};
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = static_cast<int>(i);
    item.pszText = cells[0].data();
    item.lParam = static_cast<LPARAM>(i);
    const LRESULT row = SendMessageW(list_, LVM_INSERTITEMW, 0,
                                     reinterpret_cast<LPARAM>(&item));
    for (int column = 1; row >= 0 && column < 4; ++column) {
      LVITEMW cell{};
      cell.iSubItem = column;
      cell.pszText = cells[static_cast<std::size_t>(column)].data();
      SendMessageW(list_, LVM_SETITEMTEXTW, static_cast<WPARAM>(row),
                   reinterpret_cast<LPARAM>(&cell));
    }
    if (first < 0 && !(c.expired && expiredRefused)) {
      first = static_cast<int>(i);
    }
  }
  SendMessageW(list_, WM_SETREDRAW, TRUE, 0);
  if (!empty_) {
    LVITEMW state{};
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    const int row = first < 0 ? 0 : first;
    SendMessageW(list_, LVM_SETITEMSTATE, static_cast<WPARAM>(row),
                 reinterpret_cast<LPARAM>(&state));
    SendMessageW(list_, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
  }
  EnableWindow(ok_, empty_ ? FALSE : TRUE);
  EnableWindow(password_, empty_ ? FALSE : TRUE);
  if (owner_ != nullptr && IsWindowEnabled(owner_)) {
    EnableWindow(owner_, FALSE);
    ownerDisabled_ = true;
  }
  ShowWindow(window_, SW_SHOW);
  SetForegroundWindow(window_);
  lastFocus_ = empty_ ? cancel_ : list_;
  SetFocus(lastFocus_);
}

Choice WindowFront::AwaitChoice(SecretBuffer& password) {
  password.Wipe();
  wait_ = window_ != nullptr ? Wait::kNone : Wait::kCancel;
  while (wait_ == Wait::kNone) {
    MSG msg;
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {  // the host is quitting: cancel, and pass it on
      quit_ = true;
      quitCode_ = msg.wParam;
      wait_ = Wait::kCancel;
      break;
    }
    if (got == -1) {
      wait_ = Wait::kCancel;
      break;
    }
    // Tab, Enter, Esc and the mnemonics, as in a dialog box.
    if (!IsDialogMessageW(window_, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  if (wait_ == Wait::kCancel) {
    if (window_ != nullptr) {
      ClearPassword();
    }
    return {Choice::kCancelled, 0};
  }
  ReadPassword(password);
  const LRESULT row = SendMessageW(list_, LVM_GETNEXTITEM,
                                   static_cast<WPARAM>(-1), LVNI_SELECTED);
  if (row < 0) {
    return {Choice::kInvalid, 0};
  }
  return {Choice::kPicked, static_cast<std::size_t>(row)};
}

void WindowFront::ReadPassword(SecretBuffer& out) {
  std::array<wchar_t, kMaxPasswordChars + 1> wide{};
  std::array<char, SecretBuffer::kCapacity> bytes{};
  const int chars =
      GetWindowTextW(password_, wide.data(), static_cast<int>(wide.size()));
  const std::size_t n =
      chars > 0
          ? wendrel::base::Utf8FromWideInto(
                std::wstring_view(wide.data(), static_cast<std::size_t>(chars)),
                bytes.data(), bytes.size() - 1)
          : 0;
  for (std::size_t i = 0; i < n && out.Append(bytes[i]); ++i) {
  }
  wendrel::base::WipeBytes(wide.data(), sizeof wide);
  wendrel::base::WipeBytes(bytes.data(), sizeof bytes);
  ClearPassword();
}

// The edit keeps its text in its own buffer: overwritten in place before it
// is emptied, and its undo copy dropped.
void WindowFront::ClearPassword() {
  const int length = GetWindowTextLengthW(password_);
  if (length > 0) {
    const std::wstring filler(static_cast<std::size_t>(length), L' ');
    SetWindowTextW(password_, filler.c_str());
  }
  SetWindowTextW(password_, L"");
  SendMessageW(password_, EM_EMPTYUNDOBUFFER, 0, 0);
}

void WindowFront::ShowStatus(const FormStatus& status) {
  SetWindowTextW(status_, Wide(StatusText(status)).c_str());
  HWND focus = nullptr;
  switch (status.kind) {
    case FormStatus::kWrongPassword:
    case FormStatus::kNoPassword:
      focus = password_;
      break;
    case FormStatus::kChooseOne:
    case FormStatus::kExpiredRefused:
    case FormStatus::kUnusableKey:
    case FormStatus::kUnreadableCert:
    case FormStatus::kLoadFailed:
    case FormStatus::kBadIdentifier:
      focus = list_;
      break;
    case FormStatus::kNone:
    case FormStatus::kListFailed:
    case FormStatus::kNothingFound:
      break;
  }
  if (focus != nullptr && window_ != nullptr) {
    MessageBeep(MB_ICONWARNING);
    lastFocus_ = focus;
    SetFocus(focus);
  }
}

LRESULT CALLBACK WindowFront::Proc(HWND window, UINT message, WPARAM w,
                                   LPARAM l) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(l);
    auto* created = static_cast<WindowFront*>(create->lpCreateParams);
    created->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA,
                      reinterpret_cast<LONG_PTR>(created));
  }
  auto* self =
      reinterpret_cast<WindowFront*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr || self->window_ != window) {
    return DefWindowProcW(window, message, w, l);
  }
  return self->Handle(message, w, l);
}

LRESULT WindowFront::Handle(UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_COMMAND:
      if (LOWORD(w) == IDOK) {
        if (IsWindowEnabled(ok_)) {
          wait_ = Wait::kOk;
        }
        return 0;
      }
      if (LOWORD(w) == IDCANCEL) {
        wait_ = Wait::kCancel;
        return 0;
      }
      break;
    case WM_CLOSE:  // the close box, Alt+F4
      wait_ = Wait::kCancel;
      return 0;
    case DM_GETDEFID:
      return MAKELRESULT(IDOK, DC_HASDEFID);
    case WM_ACTIVATE:
      // Focus goes back where it was when the window is active again.
      if (LOWORD(w) == WA_INACTIVE) {
        if (HWND f = GetFocus(); f != nullptr && IsChild(window_, f)) {
          lastFocus_ = f;
        }
      } else if (lastFocus_ != nullptr) {
        SetFocus(lastFocus_);
      }
      return 0;
    case WM_DPICHANGED:
      UseDpi(HIWORD(w), reinterpret_cast<const RECT*>(l));
      return 0;
    case WM_NOTIFY: {
      const auto* note = reinterpret_cast<const NMHDR*>(l);
      if (note->hwndFrom == list_ && note->code == NM_DBLCLK) {
        SetFocus(password_);  // chosen: the password is next
      } else if (note->hwndFrom == list_ && note->code == LVN_ITEMCHANGED &&
                 !empty_) {
        const auto* change = reinterpret_cast<const NMLISTVIEW*>(l);
        if ((change->uNewState & LVIS_SELECTED) != 0 &&
            (change->uOldState & LVIS_SELECTED) == 0) {
          SetWindowTextW(status_, L"");  // the last outcome was another's
        }
      }
      break;
    }
    case WM_DESTROY:
      if (!closing_) {  // destroyed by someone else: nothing left to ask
        HWND window = std::exchange(window_, nullptr);
        wait_ = Wait::kCancel;
        return DefWindowProcW(window, message, w, l);
      }
      break;
    default:
      break;
  }
  return DefWindowProcW(window_, message, w, l);
}

}  // namespace

std::unique_ptr<FormFront> OpenWindowFront() {
  auto front = std::make_unique<WindowFront>();
  if (!front->Create()) {
    return nullptr;
  }
  return front;
}

}  // namespace tavlo
