// The Engine's entries, called by the library through their ordinals. Each
// answer is owned by the Engine and stays valid until the next entry call
// on the same thread.
#ifndef QOR_ENGINE_ENTRIES_H_
#define QOR_ENGINE_ENTRIES_H_

#include "core/core.h"

// The arguments follow the field order of CommonInfo. PolicyFilter::FromSettings works from
// anyPolicy and policies, so this information decides which certificates a listing shows.
QOR_ENGINE_EXPORT const char* ordinal_2(const char* caIP, const char* caCmpPort,
                                        const char* anyPolicy,
                                        const char* policies);
// The locale is the last of eleven arguments. All are C strings, so the compiler will not notice
// one that is missing its place.
QOR_ENGINE_EXPORT const char* ordinal_3(const char* key, const char* a1,
                                        const char* a2, const char* a3,
                                        const char* a4, const char* a5,
                                        const char* a6, const char* a7,
                                        const char* a8, const char* a9,
                                        const char* locale);
// Releasing an identifier ends the life of the pointers that LoadedSignCert and LoadedSignKey gave
// out for it; a certificate from AcquireSignCert stays valid.
QOR_ENGINE_EXPORT const char* ordinal_4(const char* certID);
QOR_ENGINE_EXPORT const char* ordinal_5(const char* id);
// kFolderUnreadable is the error number set apart for this entry.
QOR_ENGINE_EXPORT const char* ordinal_8(const char* folder,
                                        const char* options);
// Whether an expired certificate may be loaded depends on the setting of ordinal 204, so that has
// to be set beforehand. A certificate or key file that cannot be read has the number
// kSourceFileUnreadable.
QOR_ENGINE_EXPORT const char* ordinal_9(const char* certPath,
                                        const char* keyPath,
                                        const char* password);
// Releases an identifier, with the same effect on borrowed pointers as ordinal 4.
QOR_ENGINE_EXPORT const char* ordinal_11(const char* certID);
QOR_ENGINE_EXPORT const char* ordinal_12(const char* certType,
                                         const char* certID,
                                         const char* isViewVID);
QOR_ENGINE_EXPORT const char* ordinal_38(const char* certType,
                                         const char* sourceString,
                                         const char* algorithm,
                                         const char* certID);
QOR_ENGINE_EXPORT const char* ordinal_39(const char* certType,
                                         const char* signatureString,
                                         const char* sourceString,
                                         const char* algorithm,
                                         const char* certID);
// Takes the arguments of ordinal 39 except for the last, which is certPem where that one has
// certID. Both are C strings, so mixing them up still compiles.
QOR_ENGINE_EXPORT const char* ordinal_40(const char* certType,
                                         const char* signatureString,
                                         const char* sourceString,
                                         const char* algorithm,
                                         const char* certPem);
QOR_ENGINE_EXPORT const char* ordinal_41(
    const char* certType, const char* sourceFilePath, const char* outFileName,
    const char* algorithm, const char* certID, const char* beString);
// The signature comes before the source, as in ordinal 39, but here both are given as file paths.
QOR_ENGINE_EXPORT const char* ordinal_42(const char* certType,
                                         const char* signatureFilePath,
                                         const char* sourceFilePath,
                                         const char* algorithm,
                                         const char* certID);
QOR_ENGINE_EXPORT const char* ordinal_43(const char* certType,
                                         const char* sourceString,
                                         const char* certID);
// Reports what ErrorAnswer or RecordFailure stored last; kNoFailureRecorded is there for when
// nothing has failed yet.
QOR_ENGINE_EXPORT const char* ordinal_67();
QOR_ENGINE_EXPORT const char* ordinal_77(const char* signedString);
// The setting holds for the whole process, not just the calling thread, and starts out as
// refusing.
QOR_ENGINE_EXPORT const char* ordinal_204(const char* allowExpiredCert);
QOR_ENGINE_EXPORT const char* ordinal_205(const char* algorithm,
                                          const char* key, const char* iv,
                                          const char* data);
// Has the same parameter list as ordinal 205, so the compiler cannot tell when one is called in
// place of the other.
QOR_ENGINE_EXPORT const char* ordinal_206(const char* algorithm,
                                          const char* key, const char* iv,
                                          const char* data);
// Answers null on failure instead of an error text; the reason is then to be had from ordinal 67.
QOR_ENGINE_EXPORT const char* ordinal_207(const char* signCert,
                                          const char* signKey,
                                          const char* kmCert, const char* kmKey,
                                          const char* pwd);

#endif  // QOR_ENGINE_ENTRIES_H_
