// LeakSanitizer's defaults for this test program. Every test loads a fresh
// copy of the Engine, whose answers live in thread-local storage; at exit
// LeakSanitizer (GCC 12 with glibc 2.36) reads the dynamic TLS records of
// those copies and crashes on a stale one. Without TLS as a root the leak
// check is stricter, not weaker: memory reachable only from TLS would be
// reported. The function is ignored when the program is built without
// sanitizers.
extern "C" const char* __lsan_default_options();

extern "C" const char* __lsan_default_options() { return "use_tls=0"; }
