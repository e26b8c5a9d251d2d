// The four functions the Dialog library calls to reach the Engine through
// the library, handed to Dialog ordinal 3 in this order.
#ifndef WENDREL_BRIDGE_DIALOG_CALLBACKS_H_
#define WENDREL_BRIDGE_DIALOG_CALLBACKS_H_

namespace wendrel {

// Engine ordinal 8: the Engine's own answer, which the Dialog does not free.
const char* ForwardToEngine8(const char* first, const char* second) noexcept;
// Engine ordinal 9: a result buffer (freed with MEMFree); null when the
// Engine's answer is null or empty, that is when the load failed.
char* ForwardToEngine9(const char* first, const char* second,
                       const char* third) noexcept;
// Engine ordinal 11 and the allow-expired entry (204): result buffers; a
// null answer is replaced by the Engine's last-error answer.
char* ForwardToEngine11(const char* certID) noexcept;
char* ForwardAllowExpired(const char* allowExpired) noexcept;

using DialogCallback1 = const char* (*)(const char*, const char*);
using DialogCallback2 = char* (*)(const char*, const char*, const char*);
using DialogCallback3 = char* (*)(const char*);
using DialogCallback4 = char* (*)(const char*);
using DialogSetCallbacks = int (*)(DialogCallback1, DialogCallback2,
                                   DialogCallback3, DialogCallback4);

// Hands the callbacks to the Dialog library when it has ordinal 3.
void RegisterDialogCallbacks();

}  // namespace wendrel

#endif  // WENDREL_BRIDGE_DIALOG_CALLBACKS_H_
