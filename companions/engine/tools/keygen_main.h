// npki-keygen's work, called by the program's entry point with its
// arguments as UTF-8 (posix_keygen_main.cc, win32_keygen_main.cc).
#ifndef QOR_ENGINE_TOOLS_KEYGEN_MAIN_H_
#define QOR_ENGINE_TOOLS_KEYGEN_MAIN_H_

namespace qor::keygen {

int Run(int argc, char** argv);

}  // namespace qor::keygen

#endif  // QOR_ENGINE_TOOLS_KEYGEN_MAIN_H_
