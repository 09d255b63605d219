// ZPtrArray and ZArray: growable arrays of pointers.
#ifndef WEXLCALC_ZPTRARRAY_H_
#define WEXLCALC_ZPTRARRAY_H_

#include <vector>

#include "wexlcalc/export.h"
#include "wexlcalc/platform.h"

// Raises the array error: code ZErr::kRecordError, the given operation (e.g.
// "ZPtrArray::GetAt") and the message "Index out of range" or "Invalid size".
[[noreturn]] WEXL_API void ZThrowArrayError(const char* pszOperation, const char* pszMessage);

// A growable array of TYPE values, passed in as ARG_TYPE. It frees nothing that its elements
// point to: clearing or destroying it only forgets the values.
//
// Indices run from 0 to GetUpperBound(). Every access with an index outside that range (or a
// negative size or count) throws a ZErr (see ZThrowArrayError) and changes nothing, so no
// access ever touches memory outside the array; SetAtGrow is the one way to write past the end.
//
//   ZPtrArray a;  a.Add(p);  a.SetAtGrow(3, q);   -> size 4: p, null, null, q
//   a.SetSize(2);                                 -> size 2: p, null
//   a.GetAt(5);                                   -> throws "Index out of range"
template <class TYPE, class ARG_TYPE>
class ZArray {
 public:
  ZArray() = default;
  ZArray(const ZArray&) = delete;
  ZArray& operator=(const ZArray&) = delete;
  ~ZArray() = default;

  INT_PTR GetSize() const { return static_cast<INT_PTR>(m_data.size()); }
  INT_PTR GetCount() const { return GetSize(); }
  INT_PTR GetUpperBound() const { return GetSize() - 1; }
  bool IsEmpty() const { return m_data.empty(); }

  // New size nNewSize (>= 0); new slots are value-initialised (null for pointers). nGrowBy
  // sets the least number of slots a growing array adds at once (it grows geometrically
  // beyond that); -1 keeps the current step.
  void SetSize(INT_PTR nNewSize, INT_PTR nGrowBy = -1) {
    if (nNewSize < 0) ZThrowArrayError("ZPtrArray::SetSize", "Invalid size");
    if (nGrowBy >= 0) m_nGrowBy = nGrowBy;
    Reserve(nNewSize);
    m_data.resize(static_cast<size_t>(nNewSize));
  }
  void RemoveAll() { m_data.clear(); }

  TYPE GetAt(INT_PTR nIndex) const { return m_data[Checked(nIndex, "ZPtrArray::GetAt")]; }
  void SetAt(INT_PTR nIndex, ARG_TYPE newElement) {
    m_data[Checked(nIndex, "ZPtrArray::SetAt")] = newElement;
  }
  TYPE& ElementAt(INT_PTR nIndex) { return m_data[Checked(nIndex, "ZPtrArray::ElementAt")]; }
  TYPE& operator[](INT_PTR nIndex) { return m_data[Checked(nIndex, "ZPtrArray::operator[]")]; }
  TYPE operator[](INT_PTR nIndex) const { return m_data[Checked(nIndex, "ZPtrArray::operator[]")]; }

  // The elements in order; null when the array is empty. Valid until the size changes.
  TYPE* GetData() { return m_data.empty() ? nullptr : m_data.data(); }
  const TYPE* GetData() const { return m_data.empty() ? nullptr : m_data.data(); }

  // Writes at nIndex (>= 0), growing the array with null slots when it lies past the end.
  void SetAtGrow(INT_PTR nIndex, ARG_TYPE newElement) {
    if (nIndex < 0) ZThrowArrayError("ZPtrArray::SetAtGrow", "Index out of range");
    if (nIndex >= GetSize()) SetSize(nIndex + 1);
    m_data[static_cast<size_t>(nIndex)] = newElement;
  }
  // Appends and returns the new element's index.
  INT_PTR Add(ARG_TYPE newElement) {
    Reserve(GetSize() + 1);
    m_data.push_back(newElement);
    return GetUpperBound();
  }
  // Inserts nCount copies before nIndex (0 <= nIndex; past the end grows first).
  void InsertAt(INT_PTR nIndex, ARG_TYPE newElement, INT_PTR nCount = 1) {
    if (nIndex < 0 || nCount < 0) ZThrowArrayError("ZPtrArray::InsertAt", "Index out of range");
    if (nIndex > GetSize()) SetSize(nIndex);
    Reserve(GetSize() + nCount);
    m_data.insert(m_data.begin() + nIndex, static_cast<size_t>(nCount), newElement);
  }
  // Removes nCount elements from nIndex on; the whole range must lie inside the array.
  void RemoveAt(INT_PTR nIndex, INT_PTR nCount = 1) {
    if (nIndex < 0 || nCount < 0 || nCount > GetSize() - nIndex) {
      ZThrowArrayError("ZPtrArray::RemoveAt", "Index out of range");
    }
    m_data.erase(m_data.begin() + nIndex, m_data.begin() + nIndex + nCount);
  }

 private:
  size_t Checked(INT_PTR nIndex, const char* pszOperation) const {
    if (nIndex < 0 || nIndex >= GetSize()) ZThrowArrayError(pszOperation, "Index out of range");
    return static_cast<size_t>(nIndex);
  }
  // Grows the capacity by the growth step (or by an eighth of the size, 4 to 1024, when the
  // step is 0) so that appending one by one stays amortised.
  void Reserve(INT_PTR nSize) {
    if (static_cast<size_t>(nSize) <= m_data.capacity()) return;
    // Growth is geometric whatever step was asked for: a fixed step makes filling a large
    // array quadratic. The step only ever asks for more room, never less.
    INT_PTR nStep = GetSize() / 2;
    if (nStep < 4) nStep = 4;
    if (m_nGrowBy > nStep) nStep = m_nGrowBy;
    INT_PTR nWanted = GetSize() + nStep;
    m_data.reserve(static_cast<size_t>(nWanted > nSize ? nWanted : nSize));
  }

  std::vector<TYPE> m_data;
  INT_PTR m_nGrowBy = 0;
};

// The array of untyped pointers that records and result sets keep their cells in.
class ZPtrArray : public ZArray<void*, void*> {};

#endif  // WEXLCALC_ZPTRARRAY_H_
