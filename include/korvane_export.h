/* Export and linkage macros shared by the public headers. */
#ifndef KORVANE_EXPORT_H
#define KORVANE_EXPORT_H

#if defined(__GNUC__)
#define KV_EXPORT __attribute__((visibility("default")))
#else
#define KV_EXPORT
#endif

#ifdef __cplusplus
#define KV_EXTERN_C_BEGIN extern "C" {
#define KV_EXTERN_C_END }
#else
#define KV_EXTERN_C_BEGIN
#define KV_EXTERN_C_END
#endif

#define KV_API KV_EXPORT

#endif
