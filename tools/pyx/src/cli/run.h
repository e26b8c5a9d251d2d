// pyx itself, called by the system's own program entry with the arguments
// in UTF-8.
#ifndef PYX_RUN_H_
#define PYX_RUN_H_

namespace pyx {

// The exit status.
int RunPyx(int argc, char** argv);

}  // namespace pyx

#endif  // PYX_RUN_H_
