/*
 * Moves row tables and blob carriers from one owner to the next under a 32-bit number. Registering
 * stores the pointer in a map under a fresh handle; claiming finds it, erases the entry and
 * returns the pointer. Both kinds draw from one counter but live in separate maps, so a handle of
 * one kind is unknown to the claim of the other. One mutex guards counter and maps.
 */
#include "resultset/inproc_handles_internal.h"

#include <mutex>
#include <random>
#include <string>
#include <unordered_map>

namespace {

struct RowTableEntry {
  ZUtlResultRow** ppRows;
  LONG nCount;
  std::string strColTypes;
};

constexpr LONG kMaxHandle = 0x7FFFFFFF;

class HandleTable {
 public:
  // The remainder runs from 0 to kMaxHandle - 1, so adding 1 starts the counter within 1 to
  // kMaxHandle and never at 0.
  HandleTable() : m_nNext(static_cast<LONG>(std::random_device{}() % kMaxHandle) + 1) {}

  LONG RegisterRows(ZUtlResultRow** ppRows, LONG nCount, const char* pszColTypes) {
    std::lock_guard<std::mutex> lock(m_mutex);
    LONG nHandle = NextFreeHandle();
    m_rows.emplace(nHandle, RowTableEntry{ppRows, nCount, pszColTypes ? pszColTypes : ""});
    return nHandle;
  }

  ZUtlResultRow** ClaimRows(LONG nHandle, LONG nCount, const char* pszColTypes) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_rows.find(nHandle);
    // A mismatch returns before the erase, so the rightful claim can still succeed later. A null
    // type string counts as "" here just as in RegisterRows.
    if (it == m_rows.end() || it->second.nCount != nCount ||
        it->second.strColTypes != (pszColTypes ? pszColTypes : "")) {
      return nullptr;
    }
    ZUtlResultRow** ppRows = it->second.ppRows;
    m_rows.erase(it);
    return ppRows;
  }

  LONG RegisterCarrier(ZBlobCarrier* pCarrier) {
    std::lock_guard<std::mutex> lock(m_mutex);
    LONG nHandle = NextFreeHandle();
    m_carriers.emplace(nHandle, pCarrier);
    return nHandle;
  }

  ZBlobCarrier* ClaimCarrier(LONG nHandle) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_carriers.find(nHandle);
    if (it == m_carriers.end()) return nullptr;
    ZBlobCarrier* pCarrier = it->second;
    m_carriers.erase(it);
    return pCarrier;
  }

 private:
  // REQUIRES: m_mutex held. Fewer than 2^31 - 1 objects are ever live at once.
  LONG NextFreeHandle() {
    for (;;) {
      LONG nHandle = m_nNext;
      // Wraps to 1 before the increment could overflow LONG. After a wrap, long-lived handles may
      // still be in use, hence the check of both maps.
      m_nNext = nHandle == kMaxHandle ? 1 : nHandle + 1;
      if (m_rows.count(nHandle) == 0 && m_carriers.count(nHandle) == 0) return nHandle;
    }
  }

  std::mutex m_mutex;
  LONG m_nNext;
  std::unordered_map<LONG, RowTableEntry> m_rows;
  std::unordered_map<LONG, ZBlobCarrier*> m_carriers;
};

// Never destroyed: images may be read while the process winds down, and a table that outlives
// every static destructor has no order to get wrong.
HandleTable& Table() {
  static HandleTable* table = new HandleTable;
  return *table;
}

}  // namespace

LONG ZRegisterRowTable(ZUtlResultRow** ppRows, LONG nCount, const char* pszColTypes) {
  return Table().RegisterRows(ppRows, nCount, pszColTypes);
}

ZUtlResultRow** ZClaimRowTable(LONG nHandle, LONG nCount, const char* pszColTypes) {
  return Table().ClaimRows(nHandle, nCount, pszColTypes);
}

LONG ZRegisterBlobCarrier(ZBlobCarrier* pCarrier) { return Table().RegisterCarrier(pCarrier); }

bool ZReleaseBlobCarrier(LONG nHandle) {
  // The claim removes the entry under the lock, so of two threads releasing one handle only one
  // gets the pointer. The delete runs after the lock is dropped.
  ZBlobCarrier* pCarrier = Table().ClaimCarrier(nHandle);
  delete pCarrier;
  return pCarrier != nullptr;
}
