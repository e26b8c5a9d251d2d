/* Reads the version resource of each file named on the command line the way
 * Explorer's Details tab does (GetFileVersionInfoW, VerQueryValueW in the
 * file's first language) and prints one line per value:
 *   FILE|fixed=1.0.0.0|1.0.0.0        file and product version numbers
 *   FILE|FileVersion=...              and ProductVersion, ProductName,
 *                                     FileDescription, OriginalFilename
 * or FILE|none when the file has no version resource.
 * FILE is the file's name without its folder.
 * Usage: version_probe.exe FILE... */
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>
#include <windows.h>

static void PrintUtf8(const wchar_t* text) {
  char out[1024];
  if (WideCharToMultiByte(CP_UTF8, 0, text, -1, out, sizeof out, NULL, NULL) >
      0) {
    fputs(out, stdout);
  }
}

/* The file's name without its folder. */
static const wchar_t* BaseName(const wchar_t* path) {
  const wchar_t* name = path;
  for (const wchar_t* p = path; *p != L'\0'; ++p) {
    if (*p == L'/' || *p == L'\\') {
      name = p + 1;
    }
  }
  return name;
}

static int Probe(const wchar_t* file) {
  static const wchar_t* const kNames[] = {L"FileVersion", L"ProductVersion",
                                          L"ProductName", L"FileDescription",
                                          L"OriginalFilename"};
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(file, &ignored);
  PrintUtf8(BaseName(file));
  if (size == 0) {
    puts("|none");
    return 0;
  }
  void* data = malloc(size);
  if (data == NULL || !GetFileVersionInfoW(file, 0, size, data)) {
    puts("|unreadable");
    free(data);
    return 1;
  }
  VS_FIXEDFILEINFO* fixed = NULL;
  UINT length = 0;
  if (VerQueryValueW(data, L"\\", (void**)&fixed, &length) &&
      length >= sizeof *fixed && fixed->dwSignature == 0xFEEF04BD) {
    printf("|fixed=%lu.%lu.%lu.%lu|%lu.%lu.%lu.%lu",
           (unsigned long)HIWORD(fixed->dwFileVersionMS),
           (unsigned long)LOWORD(fixed->dwFileVersionMS),
           (unsigned long)HIWORD(fixed->dwFileVersionLS),
           (unsigned long)LOWORD(fixed->dwFileVersionLS),
           (unsigned long)HIWORD(fixed->dwProductVersionMS),
           (unsigned long)LOWORD(fixed->dwProductVersionMS),
           (unsigned long)HIWORD(fixed->dwProductVersionLS),
           (unsigned long)LOWORD(fixed->dwProductVersionLS));
  } else {
    printf("|fixed=none");
  }
  putchar('\n');
  WORD* translation = NULL;
  if (!VerQueryValueW(data, L"\\VarFileInfo\\Translation", (void**)&translation,
                      &length) ||
      length < 2 * sizeof(WORD)) {
    PrintUtf8(BaseName(file));
    puts("|no translation");
    free(data);
    return 0;
  }
  for (size_t i = 0; i < sizeof kNames / sizeof kNames[0]; ++i) {
    wchar_t query[128];
    swprintf(query, 128, L"\\StringFileInfo\\%04x%04x\\%ls", translation[0],
             translation[1], kNames[i]);
    wchar_t* value = NULL;
    PrintUtf8(BaseName(file));
    putchar('|');
    PrintUtf8(kNames[i]);
    putchar('=');
    if (VerQueryValueW(data, query, (void**)&value, &length) && length > 0) {
      PrintUtf8(value);
    }
    putchar('\n');
  }
  free(data);
  return 0;
}

int wmain(int argc, wchar_t** argv) {
  int status = argc > 1 ? 0 : 2;
  for (int i = 1; i < argc; ++i) {
    status |= Probe(argv[i]);
  }
  return status;
}
