// Export macro of the library's public classes, functions and data.
#ifndef WEXLCALC_EXPORT_H_
#define WEXLCALC_EXPORT_H_

#if defined(_WIN32)
#if defined(WEXLCALC_BUILDING)
#define WEXL_API __declspec(dllexport)
#else
#define WEXL_API __declspec(dllimport)
#endif
#else
#define WEXL_API __attribute__((visibility("default")))
#endif

// The COM server entry points (DllGetClassObject and its kin). On Windows the module-definition
// file exports them under their plain names, so they must not be dllexport as well (that would
// add their decorated names to the export table).
#if defined(_WIN32)
#define WEXL_SERVER_API
#else
#define WEXL_SERVER_API __attribute__((visibility("default")))
#endif

#endif  // WEXLCALC_EXPORT_H_
