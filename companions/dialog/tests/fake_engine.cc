// Stands in for the Engine beside the Dialog library in its tests: only the
// last-failure entry, whose answer says the password was wrong, as the
// reference Engine answers after such a load.
#ifdef _WIN32
#define FAKE_EXPORT extern "C" __declspec(dllexport)
#else
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

FAKE_EXPORT const char* ordinal_67();

FAKE_EXPORT const char* ordinal_67() {
  return "{\"ERROR_CODE\":\"368771588\",\"ERROR_MESSAGE\":\"wrong password\"}";
}
