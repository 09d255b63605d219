// ZObject: the runtime's object base.
#ifndef WEXLCALC_ZOBJECT_H_
#define WEXLCALC_ZOBJECT_H_

#include <cstddef>

#include "wexlcalc/export.h"
#include "wexlcalc/platform.h"

// Base of runtime objects that are created with new and deleted through a base pointer. Its
// new and delete take memory from the library's own heap, so an object made inside the
// library may be deleted by any module that links it. new throws std::bad_alloc when memory
// runs out, as the global one does.
class WEXL_API ZObject {
 public:
  ZObject() = default;
  ZObject(const ZObject&) = default;
  ZObject& operator=(const ZObject&) = default;
  virtual ~ZObject();

  static void* operator new(size_t nSize);
  static void* operator new[](size_t nSize);
  static void operator delete(void* p) noexcept;
  static void operator delete[](void* p) noexcept;
};

#endif  // WEXLCALC_ZOBJECT_H_
