// The Dialog library's ordinals, as the host library finds them with dlsym
// (or GetProcAddress by ordinal on Windows, where TavloDialog64.def exports
// them without names).
#ifndef TAVLO_DIALOG_EXPORTS_H_
#define TAVLO_DIALOG_EXPORTS_H_

#ifdef _WIN32
#define TAVLO_EXPORT extern "C"
#else
#define TAVLO_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// Names this build; the host looks it up and never calls it.
TAVLO_EXPORT const char* ordinal_1(void);

// Runs the selection on the terminal. Returns the identifier of the loaded
// certificate (owned by the Dialog library, valid until the next call), or
// null when the user cancelled, no terminal is there, or the callbacks are
// missing. `certID` is not used: the chooser always offers the full list.
TAVLO_EXPORT const char* ordinal_2(const char* certID,
                                   const char* allowExpired);

// Registers the host's callbacks: list (Engine 8; the answer belongs to the
// Engine), load (Engine 9), release (Engine 11) and allow-expired (Engine
// 204); the last three answer buffers released with the host's MEMFree.
// Returns 0, or -1 when a callback is missing.
TAVLO_EXPORT int ordinal_3(const char* (*list)(const char*, const char*),
                           char* (*load)(const char*, const char*, const char*),
                           char* (*release)(const char*),
                           char* (*allowExpired)(const char*));

#endif  // TAVLO_DIALOG_EXPORTS_H_
