// A library for the module tests: it holds an address they ask about.
#ifdef _WIN32
#define WENDREL_TEST_EXPORT extern "C" __declspec(dllexport)
#else
#define WENDREL_TEST_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {
int gAnchor = 0;
}  // namespace

WENDREL_TEST_EXPORT const void* WendrelBaseTestAnchor() { return &gAnchor; }
