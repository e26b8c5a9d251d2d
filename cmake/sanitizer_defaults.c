/* Default options of the sanitizer runtime, linked into every program of the
 * sanitizer build (options in ASAN_OPTIONS still take precedence).
 *
 * intercept_tls_get_addr=0: the runtime's tracking of the TLS blocks that
 * glibc allocates for dlopen'd libraries (GCC 12's runtime, glibc 2.36)
 * guesses a block's bounds from a header that glibc no longer writes,
 * whenever the block happens to start 16 bytes into a page. The leak checker
 * then scans a wild range at exit and its tracer dies with SIGSEGV ("Tracer
 * caught signal 11"). Where the block lands depends on the heap layout, so
 * the crash comes and goes with the machine, the program and the path taken.
 * Memory referenced from those blocks is still found through the thread's
 * block table, which is reached from the static TLS the checker scans. */
const char* __asan_default_options(void);

const char* __asan_default_options(void) { return "intercept_tls_get_addr=0"; }
