/*
 * Stores a sequence of typed values in the cells of a ZUtlResultset and walks them with one cursor
 * shared by reads and writes. Each step turns the cursor into a cell through Row() and Col(),
 * calls the accessor for that type and then advances. If the accessor raises an error the cursor
 * stays put. Rewind must come between writing values and reading them back.
 */
#include <string>

#include "wexlcalc/utl_param_set.h"

ZUtlParamSet::ZUtlParamSet()
    : m_pResultset(new ZUtlResultset(std::string(kColumns, 'x').c_str(), 1)), m_nCursor(0) {}

// Gives up this object's reference instead of deleting the set, which is reference counted.
ZUtlParamSet::~ZUtlParamSet() { m_pResultset->Release(); }

void ZUtlParamSet::Rewind() { m_nCursor = 0; }

void ZUtlParamSet::SetNext(LONG nValue) {
  m_pResultset->SetLong(Row(), Col(), nValue);
  ++m_nCursor;
}

void ZUtlParamSet::SetNext(const char* pszValue) {
  m_pResultset->SetString(Row(), Col(), pszValue);
  ++m_nCursor;
}

void ZUtlParamSet::SetNext(double dblValue) {
  m_pResultset->SetDouble(Row(), Col(), dblValue);
  ++m_nCursor;
}

void ZUtlParamSet::SetNextDate(DATE dtValue) {
  m_pResultset->SetDate(Row(), Col(), dtValue);
  ++m_nCursor;
}

void ZUtlParamSet::SetNext(ZUtlResultset* pRs) {
  m_pResultset->SetRecordAndPurge(Row(), Col(), pRs);
  ++m_nCursor;
}

void ZUtlParamSet::GetNext(LONG& nValue) {
  nValue = m_pResultset->GetLong(Row(), Col());
  ++m_nCursor;
}

void ZUtlParamSet::GetNext(const char*& pszValue) {
  pszValue = m_pResultset->GetStringPtr(Row(), Col());
  ++m_nCursor;
}

void ZUtlParamSet::GetNext(ZString& strValue) {
  strValue = m_pResultset->GetStringPtr(Row(), Col());
  ++m_nCursor;
}

void ZUtlParamSet::GetNext(double& dblValue) {
  dblValue = m_pResultset->GetDouble(Row(), Col());
  ++m_nCursor;
}

void ZUtlParamSet::GetNextDate(DATE& dtValue) {
  dtValue = m_pResultset->GetDate(Row(), Col());
  ++m_nCursor;
}

// Hands out the stored set without adding a reference, so the caller must not release it.
void ZUtlParamSet::GetNext(ZUtlResultset*& pRs) {
  pRs = m_pResultset->GetRecordPtr(Row(), Col());
  ++m_nCursor;
}

char* ZUtlParamSet::Serialize() { return m_pResultset->Serialize(); }

char* ZUtlParamSet::SerializeAndPurge() {
  // The values leave with the image, so writing starts again at the first cell.
  m_nCursor = 0;
  return m_pResultset->SerializeAndPurge();
}

void ZUtlParamSet::Deserialize(const char* pImage) {
  m_pResultset->Deserialize(pImage);
  // Reached only after a successful read; a refused image leaves the cursor unchanged.
  m_nCursor = 0;
}
