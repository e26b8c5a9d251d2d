/* A Windows application as users write one: it loads wendrelPyx.dll with
 * LoadLibraryW from a folder whose name holds Hangul and a blank, with the
 * recording Engine and Dialog library beside it, finds the exports by
 * ordinal and by name, and signs a text.
 * Usage: host.exe WENDRELPYX_DLL ENGINE_DLL DIALOG_DLL */
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>
#include <windows.h>

/* Both counters are changed only by Check. The summary derives the passes from them, and failures
   alone decides the exit code at the end of main. */
static int failures = 0;
static int checks = 0;

/* Records a failure and carries on, so code that goes on to use a checked pointer has to test it
   again itself. */
static void Check(int ok, const char* what) {
  ++checks;
  if (!ok) {
    ++failures;
    printf("FAILED: %s\n", what);
  }
}

/* The length -1 makes the conversion include the terminating null. A result of 0 covers malformed
   arguments as well as a buffer that is too small; capacity counts wide characters, not bytes. */
static int Widen(const char* text, wchar_t* out, int capacity) {
  return MultiByteToWideChar(CP_UTF8, 0, text, -1, out, capacity) > 0;
}

/* The folder must end in a backslash, because the two parts are joined as they are. The copy takes
   the given name whatever the source file is called, and replaces a file already there. */
static int CopyInto(const wchar_t* folder, const char* source,
                    const wchar_t* name) {
  wchar_t from[1024];
  wchar_t to[1024];
  if (!Widen(source, from, 1024)) {
    return 0;
  }
  swprintf(to, 1024, L"%ls%ls", folder, name);
  return CopyFileW(from, to, FALSE) != 0;
}

/* GetProcAddress takes either a name or, when the pointer's value fits in 16 bits, an ordinal; the
   macro makes such a pointer, so 45 is passed as the address 45. */
static FARPROC ByOrdinal(HMODULE module, int ordinal) {
  return GetProcAddress(module, MAKEINTRESOURCEA(ordinal));
}

/* Errors are ignored, so this also clears a folder that was only partly filled. The files go first
   because RemoveDirectoryW removes only an empty folder, and a DLL still loaded cannot be deleted. */
static void RemoveFolder(const wchar_t* folder) {
  static const wchar_t* const files[] = {L"wendrelPyx.dll", L"QorModule64.dll",
                                         L"TavloDialog64.dll"};
  wchar_t path[1024];
  for (size_t i = 0; i < sizeof files / sizeof files[0]; ++i) {
    swprintf(path, 1024, L"%ls%ls", folder, files[i]);
    DeleteFileW(path);
  }
  RemoveDirectoryW(folder);
}

/* GetProcAddress returns an untyped function pointer, so the compiler cannot check these types;
   they have to match the exports exactly. */
typedef uint32_t (*InitializeFn)(void);
typedef void (*VoidFn)(void);
typedef void (*MemFreeFn)(void*);
typedef int32_t (*CodeFn)(void);
typedef char* (*LoadFn)(const char*, const char*, const char*, const char*,
                        const char*);
typedef char* (*SignFn)(const char*, const char*);
typedef int (*CountFn)(int);
/* The numbers are the Engine ordinal, the call and the argument, the last two counted from 0; the
   length comes back through the pointer. */
typedef const char* (*ArgFn)(int, int, int, size_t*);

/* Programs may bind by ordinal, so a number here must not change its function. A new export needs
   a row, and one at 46 would also need the check of empty ordinals changed. */
static const struct {
  int ordinal;
  const char* name;
} kExports[] = {
    {1, "Initialize"}, {2, "MEMFree"}, {3, "Destroy"},
    {5, "LoadUserKeyCertDlg"}, {7, "SetAllowedCert"},
    {8, "ValidateCertificate"}, {9, "UnloadUserKeyCert"},
    {10, "GenerateDigitalSignature"}, {11, "VerifyDigitalSignature"},
    {12, "VerifyDigitalSignatureEx"}, {13, "GenerateDigitalSignatureFile"},
    {14, "VerifyDigitalSignatureFile"}, {15, "GetCertUserSign"},
    {16, "GetCertUserKM"}, {17, "GetCertSubjectDN"},
    {18, "GetCertUserKeyRNumber"}, {19, "GetCertSerialNumber"},
    {20, "GetCertValidateFrom"}, {21, "GetCertValidateTo"},
    {22, "GetCertInfomation"}, {25, "GenerateTSA"}, {26, "GetLastErrorCode"},
    {27, "AllowExpiredCert"}, {28, "GetLastErrorMsg"}, {29, "SetPolicyPath"},
    {30, "SetPolicyDefaultPath"}, {31, "SavePolicyFile"},
    {32, "LoadPolicyFile"}, {33, "SetTSAPath"}, {34, "SetTSADefaultPath"},
    {35, "SaveTSAFile"}, {36, "LoadTSAFile"}, {37, "GeneratePKCS7Signature"},
    {38, "VerifyPKCS7Signature"}, {39, "IsLoadedCertID"},
    {40, "IsAllowedCert"}, {41, "GetLoadedCertID"}, {42, "SymmetricEncrypt"},
    {43, "SymmetricDecrypt"}, {44, "SetCharset"}, {45, "LoadUserKeyCert"},
};

/* Returns 2 when the surroundings cannot be set up, 1 when the library fails a check or cannot be
   used, and 0 when every check passed. */
int main(int argc, char** argv) {
  if (argc != 4) {
    printf("usage: host WENDRELPYX_DLL ENGINE_DLL DIALOG_DLL\n");
    return 2;
  }
  wchar_t temp[MAX_PATH + 1];
  wchar_t folder[1024];
  DWORD tempLength = GetTempPathW(MAX_PATH + 1, temp);
  /* On success the length excludes the terminating null; when the buffer is too small it is the
     size needed, which the second test catches. */
  if (tempLength == 0 || tempLength > MAX_PATH) {
    printf("no temporary folder\n");
    return 2;
  }
  /* "서명 폴더" ("signature folder"): Hangul and a blank. */
  swprintf(folder, 1024, L"%lswendrel \xC11C\xBA85 \xD3F4\xB354 %lu\\", temp,
           (unsigned long)GetCurrentProcessId());
  /* The order matters, since each copy needs the folder. Creation fails if the folder already
     exists; the process number in its name keeps simultaneous runs apart. */
  if (!CreateDirectoryW(folder, NULL) ||
      !CopyInto(folder, argv[1], L"wendrelPyx.dll") ||
      !CopyInto(folder, argv[2], L"QorModule64.dll") ||
      !CopyInto(folder, argv[3], L"TavloDialog64.dll")) {
    printf("cannot lay out %ls (error %lu)\n", folder,
           (unsigned long)GetLastError());
    RemoveFolder(folder);
    return 2;
  }

  wchar_t libraryPath[1024];
  swprintf(libraryPath, 1024, L"%lswendrelPyx.dll", folder);
  HMODULE library = LoadLibraryW(libraryPath);
  Check(library != NULL, "LoadLibraryW of wendrelPyx.dll from the Hangul folder");
  if (library == NULL) {
    printf("error %lu\n", (unsigned long)GetLastError());
    RemoveFolder(folder);
    return 1;
  }

  /* Every export is the same function by name and by its ordinal; the four
   * empty ordinals give nothing. */
  for (size_t i = 0; i < sizeof kExports / sizeof kExports[0]; ++i) {
    FARPROC byName = GetProcAddress(library, kExports[i].name);
    FARPROC byOrdinal = ByOrdinal(library, kExports[i].ordinal);
    /* All rows share one check text, so the row at fault is printed separately. */
    if (byName == NULL || byName != byOrdinal) {
      printf("%s at ordinal %d\n", kExports[i].name, kExports[i].ordinal);
    }
    Check(byName != NULL && byName == byOrdinal,
          "an export by name is the export of its ordinal");
  }
  /* 46 lies just past the last export, so this also notices one added at the end. */
  Check(ByOrdinal(library, 4) == NULL && ByOrdinal(library, 6) == NULL &&
            ByOrdinal(library, 23) == NULL && ByOrdinal(library, 24) == NULL &&
            ByOrdinal(library, 46) == NULL,
        "ordinals 4, 6, 23, 24 and 46 are empty");

  InitializeFn initialize = (InitializeFn)(void*)ByOrdinal(library, 1);
  MemFreeFn memFree = (MemFreeFn)(void*)ByOrdinal(library, 2);
  VoidFn destroy = (VoidFn)(void*)ByOrdinal(library, 3);
  CodeFn lastCode = (CodeFn)(void*)GetProcAddress(library, "GetLastErrorCode");
  LoadFn load = (LoadFn)(void*)ByOrdinal(library, 45);
  SignFn sign = (SignFn)(void*)GetProcAddress(library, "GenerateDigitalSignature");
  if (initialize == NULL || memFree == NULL || destroy == NULL ||
      lastCode == NULL || load == NULL || sign == NULL) {
    printf("exports missing\n");
    /* The library is released first, as its file could not be deleted while loaded. */
    FreeLibrary(library);
    RemoveFolder(folder);
    return 1;
  }

  /* This export must answer even before Initialize. */
  Check(lastCode() == 0, "no error right after loading");
  /* The companions load from the library's own folder, the Hangul one. */
  uint32_t initialized = initialize();
  Check(initialized == 0, "Initialize loads both companions from its folder");
  if (initialized != 0) {
    printf("Initialize gave %u\n", (unsigned)initialized);
  }
  char* id = load("CERT", "KEY", "", "", "password");
  Check(id != NULL && strcmp(id, "stub-cert-id") == 0,
        "LoadUserKeyCert gives the Engine's identifier");
  /* Returned texts go back through the library's own MEMFree, not free, since the two may use
     different heaps. The certificate stays loaded, and signing does not need the identifier. */
  memFree(id);
  char* signature = sign("SHA256", "text to sign");
  Check(signature != NULL && strcmp(signature, "U0lHTkFUVVJF") == 0,
        "GenerateDigitalSignature gives the Engine's signature");
  Check(lastCode() == 0, "signing leaves code 0");
  memFree(signature);

  /* The Engine the library loaded is the one in the Hangul folder, and it
   * was asked to sign this very text. */
  wchar_t enginePath[1024];
  swprintf(enginePath, 1024, L"%lsQorModule64.dll", folder);
  /* The full path matches only a module loaded from this folder, not one of the same name
     elsewhere. The call adds no reference, so it cannot keep the Engine loaded past Destroy. */
  HMODULE engine = GetModuleHandleW(enginePath);
  Check(engine != NULL, "the Engine in the library's folder is loaded");
  if (engine != NULL) {
    CountFn count = (CountFn)(void*)GetProcAddress(engine, "stub_engine_call_count");
    ArgFn arg = (ArgFn)(void*)GetProcAddress(engine, "stub_engine_arg");
    Check(count != NULL && count(38) == 1, "Engine ordinal 38 signed once");
    if (count != NULL && arg != NULL && count(38) == 1) {
      size_t length = 0;
      const char* text = arg(38, 0, 1, &length);
      /* "text to sign" has 12 characters, so the length must not count a terminating null. */
      Check(text != NULL && length == 12 && memcmp(text, "text to sign", 12) == 0,
            "the Engine received the text");
    }
  }

  /* Has to come before FreeLibrary, after which the function's code may be gone. */
  destroy();
  Check(GetModuleHandleW(enginePath) == NULL,
        "Destroy releases the Engine");
  Check(FreeLibrary(library) != 0, "FreeLibrary");
  RemoveFolder(folder);
  printf("host: %d passed, %d failed\n", checks - failures, failures);
  return failures == 0 ? 0 : 1;
}
