// The scan behind the fast reading of answers: how far a JSON string runs
// before a byte that needs attention. Answers carry megabytes of Base64 in
// one string, so the scan goes 16 bytes at a time where the processor
// allows it.
#ifndef WENDREL_BRIDGE_PLAIN_RUN_H_
#define WENDREL_BRIDGE_PLAIN_RUN_H_

namespace wendrel {

// The first byte in [begin, end) that a JSON string cannot hold as it is:
// a quote, a backslash or a control character (below 0x20, NUL included);
// end when there is none.
const char* FindNotPlain(const char* begin, const char* end);

// The same one byte at a time: what FindNotPlain does without a vector
// unit, and the reference its fast path is tested against.
const char* FindNotPlainScalar(const char* begin, const char* end);

// The first byte from begin, in a NUL-terminated text, that a JSON string
// cannot hold as it is: at the latest the NUL. The text's end is found on
// the way, a cache-sized stretch at a time, so that a text of megabytes is
// read from memory once, not once for its length and once for the scan.
const char* FindNotPlainInText(const char* begin);

}  // namespace wendrel

#endif  // WENDREL_BRIDGE_PLAIN_RUN_H_
