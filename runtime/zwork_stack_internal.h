// A stack for walks of trees that may be as deep as memory allows: each level's place is kept
// here instead of on the call stack.
#ifndef WEXLCALC_RUNTIME_ZWORK_STACK_INTERNAL_H_
#define WEXLCALC_RUNTIME_ZWORK_STACK_INTERNAL_H_

#include <cstddef>
#include <vector>

// The first kInline entries live in the object itself, so that the walk of a shallow tree
// allocates nothing; the others go to the heap. Push may throw std::bad_alloc, and then leaves
// the stack as it was. A reference from Top is valid until the next Push or Pop.
template <class T, size_t kInline>
class ZWorkStack {
 public:
  bool Empty() const { return m_nSize == 0; }
  size_t Size() const { return m_nSize; }
  T& Top() { return At(m_nSize - 1); }
  // Entry i from the bottom. REQUIRES: i < Size().
  T& At(size_t i) { return i < kInline ? m_aInline[i] : m_more[i - kInline]; }
  void Push(const T& entry) {
    if (m_nSize < kInline) {
      m_aInline[m_nSize] = entry;
    } else {
      m_more.push_back(entry);
    }
    ++m_nSize;
  }
  // REQUIRES: !Empty().
  void Pop() {
    --m_nSize;
    if (m_nSize >= kInline) m_more.pop_back();
  }

 private:
  T m_aInline[kInline];  // written before it is read
  std::vector<T> m_more;
  size_t m_nSize = 0;
};

#endif  // WEXLCALC_RUNTIME_ZWORK_STACK_INTERNAL_H_
