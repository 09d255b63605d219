/*
 * Routes class-level allocation to the global operators, so a program that replaces those also
 * serves objects derived from ZObject.
 */
#include "wexlcalc/zobject.h"

#include <new>

ZObject::~ZObject() = default;

void* ZObject::operator new(size_t nSize) { return ::operator new(nSize); }
void* ZObject::operator new[](size_t nSize) { return ::operator new[](nSize); }
void ZObject::operator delete(void* p) noexcept { ::operator delete(p); }
void ZObject::operator delete[](void* p) noexcept { ::operator delete[](p); }
