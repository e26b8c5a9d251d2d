// The entry points that libFuzzer (or the replay driver) calls in a target.
#ifndef WENDREL_FUZZ_FUZZ_TARGET_H_
#define WENDREL_FUZZ_FUZZ_TARGET_H_

#include <cstddef>
#include <cstdint>

// One input; the result is always 0.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
// Once, before any input; only the targets that need setup define it.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc,
                                                          char*** argv);

#endif  // WENDREL_FUZZ_FUZZ_TARGET_H_
