// A Dialog library that is present and never shows anything: the library
// needs one to initialise, and no benchmark selects a certificate.
#pragma GCC diagnostic ignored "-Wmissing-declarations"

#define INSTANT_EXPORT extern "C" __attribute__((visibility("default")))

INSTANT_EXPORT int ordinal_1() { return 0; }
// Every selection is a cancel.
INSTANT_EXPORT const char* ordinal_2(const char*, const char*) {
  return nullptr;
}
INSTANT_EXPORT int ordinal_3(void*, void*, void*, void*) { return 0; }
