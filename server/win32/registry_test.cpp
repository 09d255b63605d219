/*
 * Checks the undo journal behind the user's classes registry object against the real
 * HKEY_CURRENT_USER. The helpers write and read with plain Win32 calls, so neither the starting
 * state nor the comparison depends on the object under test. The test builds a small tree, dumps
 * it as text, changes it both through the object and behind its back, then rolls back and expects
 * an identical dump.
 */
#include "server/registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "platform/ole_text.h"

namespace {

const wchar_t kClasses[] = L"Software\\Classes";
const wchar_t kTest[] = L"WexlCalcTest.Rollback";
const wchar_t kFresh[] = L"WexlCalcTest.Fresh";

// Takes any type and bytes because the object's own SetValue writes REG_SZ only. A failed ASSERT
// leaves just this helper; the calling test runs on.
void SetRaw(const std::wstring& key, const wchar_t* pszName, DWORD dwType, const void* pData,
            DWORD cb) {
  HKEY hKey = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, (std::wstring(kClasses) + L"\\" + key).c_str(), 0,
                            nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &hKey, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(hKey, pszName, 0, dwType, static_cast<const BYTE*>(pData), cb),
            ERROR_SUCCESS);
  RegCloseKey(hKey);
}

void SetText(const std::wstring& key, const wchar_t* pszName, const std::wstring& text) {
  // The byte count includes the terminator, at two bytes per wchar_t: "1" is stored as 4 bytes.
  SetRaw(key, pszName, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * 2));
}

// The tree under the user's classes key, one line per key and value with type and bytes, in
// name order; "" when the key does not exist.
std::string Dump(const std::wstring& key) {
  HKEY hKey = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, (std::wstring(kClasses) + L"\\" + key).c_str(), 0, KEY_READ,
                    &hKey) != ERROR_SUCCESS) {
    return "";
  }
  std::string out = "[" + WexlUtf8FromOle(key.c_str(), key.size()) + "]\n";
  std::vector<std::string> lines;
  for (DWORD i = 0;; ++i) {
    wchar_t szName[256];
    // Both sizes are set afresh on each pass, since the call overwrites them with the lengths it
    // found.
    DWORD cchName = 256;
    BYTE data[256];
    DWORD cb = sizeof(data);
    DWORD dwType = 0;
    if (RegEnumValueW(hKey, i, szName, &cchName, nullptr, &dwType, data, &cb) != ERROR_SUCCESS) {
      break;
    }
    // The DWORD 7 named Number gives "Number 4: 7 0 0 0", and the empty binary value "Empty 3:",
    // so a changed type shows even where the bytes agree.
    std::string line = WexlUtf8FromOle(szName, cchName) + " " + std::to_string(dwType) + ":";
    for (DWORD j = 0; j < cb; ++j) line += " " + std::to_string(data[j]);
    lines.push_back(line + "\n");
  }
  std::sort(lines.begin(), lines.end());  // the order values were written in may change
  for (const std::string& line : lines) out += line;
  std::vector<std::wstring> subkeys;
  for (DWORD i = 0;; ++i) {
    wchar_t szName[256];
    DWORD cchName = 256;
    if (RegEnumKeyExW(hKey, i, szName, &cchName, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS) {
      break;
    }
    subkeys.emplace_back(szName, cchName);
  }
  RegCloseKey(hKey);
  std::sort(subkeys.begin(), subkeys.end());
  for (const std::wstring& subkey : subkeys) out += Dump(key + L"\\" + subkey);
  return out;
}

std::string Utf8(const wchar_t* psz) { return WexlUtf8FromOle(psz, wcslen(psz)); }

// The system registry takes each change at once: Rollback gives back every change made
// through the object, and the trees named to Preserve whatever others did to them.
TEST(WexlWindowsRegistryTest, RollbackGivesBackWhatWasFound) {
  // Keys left by an interrupted run would otherwise enter the first dump or make kFresh exist
  // already.
  RegDeleteTreeW(HKEY_CURRENT_USER, (std::wstring(kClasses) + L"\\" + kTest).c_str());
  RegDeleteTreeW(HKEY_CURRENT_USER, (std::wstring(kClasses) + L"\\" + kFresh).c_str());
  const std::wstring root = kTest;
  SetText(root, nullptr, L"old default");
  const DWORD dwSeven = 7;
  SetRaw(root, L"Number", REG_DWORD, &dwSeven, sizeof(dwSeven));
  SetRaw(root, L"Empty", REG_BINARY, nullptr, 0);
  SetText(root + L"\\Keep", L"x", L"1");
  SetText(root + L"\\Gone\\Deep", nullptr, L"deep");
  SetText(root + L"\\Gone\\Deep", L"named", L"value");
  SetText(root + L"\\Sys", L"before", L"system");
  const std::string strBefore = Dump(root);
  ASSERT_NE(strBefore, "");

  std::unique_ptr<WexlRegistry> pRegistry;
  ASSERT_EQ(WexlOpenUserClasses(true, &pRegistry), S_OK);
  const std::string strRoot = Utf8(kTest);
  pRegistry->SetValue(strRoot, "", "new default");
  pRegistry->SetValue(strRoot, "Added", "added");
  pRegistry->SetValue(strRoot, "Number", "no longer a number");
  pRegistry->DeleteValue(strRoot, "Empty");
  // Deleting a missing value adds nothing to the journal and is no failure for Commit.
  pRegistry->DeleteValue(strRoot, "Absent");
  pRegistry->DeleteTree(strRoot + "\\Gone");
  // Only New, the topmost missing key, is journaled; removing it takes Sub and Deeper along.
  pRegistry->CreateKey(strRoot + "\\New\\Sub\\Deeper");
  // Three undo steps pile up on Keep. Newest first, Rollback removes the key created for y, writes
  // back the saved tree with x = "2", then sets x to "1". In any other order x would not end as
  // "1".
  pRegistry->SetValue(strRoot + "\\Keep", "x", "2");
  // As ForceRemove does: the key goes and is written again.
  pRegistry->DeleteTree(strRoot + "\\Keep");
  pRegistry->SetValue(strRoot + "\\Keep", "y", "3");
  pRegistry->SetValue(Utf8(kFresh) + "\\A\\B", "v", "fresh");
  // What the system's type library registration does on its own.
  pRegistry->Preserve(strRoot + "\\Sys");
  // SysNew does not exist yet, so Rollback must delete it rather than rewrite it. Preserve has to
  // come before the outside writes because it takes its snapshot at once.
  pRegistry->Preserve(strRoot + "\\SysNew");
  SetText(root + L"\\Sys", L"before", L"changed by the system");
  SetText(root + L"\\Sys\\Added", nullptr, L"by the system");
  SetText(root + L"\\SysNew", nullptr, L"by the system");
  // Commit only reports the first failure and keeps the journal, so Rollback still works after it.
  EXPECT_EQ(pRegistry->Commit(), S_OK);
  ASSERT_NE(Dump(root), strBefore);

  pRegistry->Rollback();
  EXPECT_EQ(Dump(root), strBefore);
  EXPECT_EQ(Dump(kFresh), "");
  pRegistry->Rollback();
  EXPECT_EQ(Dump(root), strBefore) << "a second rollback has nothing left to undo";
  pRegistry.reset();
  RegDeleteTreeW(HKEY_CURRENT_USER, (std::wstring(kClasses) + L"\\" + kTest).c_str());
}

}  // namespace
