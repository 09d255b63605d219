// The reading position and the limits of one read of an image, shared by the record image and
// the result set image readers; not exported.
//
// Both readers are fed images from other modules and processes, so neither trusts a count. A
// count of rows is trusted only for the bytes the image can still give it, and those bytes are
// counted once for the whole read: a nested level cannot claim again what an outer level (or an
// earlier nested one) has claimed. The sum of all claims is never more than the image, so the row
// tables of every level together cost memory in proportion to the image, however deep it nests
// and whatever each level says. An image that a writer made claims each of its bytes at most
// once, so it always reads.
#ifndef WEXLCALC_RUNTIME_IMAGE_CURSOR_INTERNAL_H_
#define WEXLCALC_RUNTIME_IMAGE_CURSOR_INTERNAL_H_

#include <cstddef>
#include <cstdint>

namespace wexlcalc_image {

// How many levels an image may nest below the level that its reader (or writer) started at.
// Real trees are a few levels deep; the limit only keeps a hostile image from exhausting the
// stack. The writers refuse to make an image deeper than the readers read.
constexpr int kMaxNesting = 256;

// The depth of a recursion over nested levels.
class NestingGuard {
 public:
  constexpr explicit NestingGuard(int nDepth = 0) : m_nDepth(nDepth) {}
  // Goes one level deeper; false, going nowhere, when that would be deeper than kMaxNesting.
  bool Enter() {
    if (m_nDepth >= kMaxNesting) return false;
    ++m_nDepth;
    return true;
  }
  void Leave() { --m_nDepth; }

 private:
  int m_nDepth;
};

// Leaves the level that a successful Enter entered, at the end of a scope.
class NestingLevel {
 public:
  explicit NestingLevel(NestingGuard& guard) : m_guard(guard) {}
  ~NestingLevel() { m_guard.Leave(); }
  NestingLevel(const NestingLevel&) = delete;
  NestingLevel& operator=(const NestingLevel&) = delete;

 private:
  NestingGuard& m_guard;
};

// One read of the image [p, end): every read is bounded by end, and the cursor holds what the
// whole read may still claim and how deep it is.
template <class Byte>
class ImageCursor {
 public:
  ImageCursor(const Byte* pStart, const Byte* pEnd, int nDepth = 0)
      : p(pStart), end(pEnd), nesting(nDepth), m_nUnclaimed(pEnd - pStart) {}

  size_t Left() const { return static_cast<size_t>(end - p); }

  // Of nRows rows that a level says it holds (nRows >= 0), each of at least nRowBytes bytes
  // (nRowBytes > 0): how many the rest of the image can hold besides what the read has claimed
  // before. Claims their bytes and returns their number.
  int64_t ClaimRows(int64_t nRows, int64_t nRowBytes) {
    const int64_t nLeft = static_cast<int64_t>(Left());
    const int64_t nRoom = nLeft < m_nUnclaimed ? nLeft : m_nUnclaimed;
    const int64_t nFit = nRoom / nRowBytes < nRows ? nRoom / nRowBytes : nRows;
    m_nUnclaimed -= nFit * nRowBytes;
    return nFit;
  }

  // The position held for a loop that calls out on every item (allocations): in a local that
  // the compiler keeps in a register, where the cursor's own would be stored and reloaded around
  // each call. It goes back to the cursor on every way out of the scope, a raised error
  // included.
  class Local {
   public:
    explicit Local(ImageCursor& cursor) : p(cursor.p), end(cursor.end), m_cursor(cursor) {}
    ~Local() { m_cursor.p = p; }
    Local(const Local&) = delete;
    Local& operator=(const Local&) = delete;

    size_t Left() const { return static_cast<size_t>(end - p); }
    // Runs read, which reads through the cursor, from this position, and goes on from where it
    // stopped.
    template <class Read>
    auto Lend(Read&& read) {
      m_cursor.p = p;
      try {
        auto result = read();
        p = m_cursor.p;
        return result;
      } catch (...) {
        p = m_cursor.p;
        throw;
      }
    }

    const Byte* p;
    const Byte* const end;

   private:
    ImageCursor& m_cursor;
  };

  const Byte* p;
  const Byte* const end;
  NestingGuard nesting;

 private:
  int64_t m_nUnclaimed;
};

}  // namespace wexlcalc_image

#endif  // WEXLCALC_RUNTIME_IMAGE_CURSOR_INTERNAL_H_
