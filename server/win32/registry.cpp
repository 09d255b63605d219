// HKEY_CLASSES_ROOT on Windows, and the user's own classes (HKEY_CURRENT_USER\Software\Classes):
// the system registry through advapi32.
//
// The system registry has no transactions that every Windows (and Wine) offers, so changes
// are written as they are made and Commit reports the first failure among them. The
// registrar makes no change before its script has been read whole, so a script that does
// not parse still leaves the registry as it was.
#include <memory>
#include <vector>

#include "platform/ole_text.h"
#include "server/registry.h"

namespace {

// An open key, closed at scope end; null when it could not be opened.
class Key {
 public:
  Key() = default;
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  ~Key() {
    if (m_hKey != nullptr) RegCloseKey(m_hKey);
  }
  HKEY* out() { return &m_hKey; }
  HKEY get() const { return m_hKey; }

 private:
  HKEY m_hKey = nullptr;
};

HRESULT FromWin32(LONG nError) {
  return nError == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(static_cast<DWORD>(nError));
}

class ClassesRoot final : public WexlRegistry {
 public:
  // hRoot is HKEY_CLASSES_ROOT, or a key that the object owns and closes.
  explicit ClassesRoot(HKEY hRoot) : m_hRoot(hRoot) {}
  ClassesRoot(const ClassesRoot&) = delete;
  ClassesRoot& operator=(const ClassesRoot&) = delete;
  ~ClassesRoot() override {
    if (m_hRoot != HKEY_CLASSES_ROOT) RegCloseKey(m_hRoot);
  }

  bool KeyExists(const std::string& strKey) const override {
    Key key;
    return Open(strKey, KEY_READ, &key) == ERROR_SUCCESS;
  }

  bool HasSubkeys(const std::string& strKey) const override {
    Key key;
    DWORD cSubKeys = 0;
    return Open(strKey, KEY_READ, &key) == ERROR_SUCCESS &&
           RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, &cSubKeys, nullptr, nullptr,
                            nullptr, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
           cSubKeys > 0;
  }

  bool GetValue(const std::string& strKey, const std::string& strName,
                std::string* pstrValue) const override {
    Key key;
    if (Open(strKey, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
    const WexlOleText name(strName);
    DWORD dwType = 0;
    DWORD cb = 0;
    if (RegQueryValueExW(key.get(), name.c_str(), nullptr, &dwType, nullptr, &cb) !=
            ERROR_SUCCESS ||
        (dwType != REG_SZ && dwType != REG_EXPAND_SZ)) {
      return false;
    }
    std::vector<wchar_t> buf(cb / sizeof(wchar_t) + 1, L'\0');
    if (RegQueryValueExW(key.get(), name.c_str(), nullptr, nullptr,
                         reinterpret_cast<BYTE*>(buf.data()), &cb) != ERROR_SUCCESS) {
      return false;
    }
    size_t cch = cb / sizeof(wchar_t);
    while (cch > 0 && buf[cch - 1] == L'\0') --cch;  // the stored terminator, if any
    *pstrValue = WexlUtf8FromOle(buf.data(), cch);
    return true;
  }

  void CreateKey(const std::string& strKey) override {
    Key key;
    Note(Create(strKey, &key));
  }

  void SetValue(const std::string& strKey, const std::string& strName,
                const std::string& strValue) override {
    Key key;
    if (!Note(Create(strKey, &key))) return;
    const WexlOleText name(strName);
    const WexlOleText value(strValue);
    Note(RegSetValueExW(key.get(), name.c_str(), 0, REG_SZ,
                        reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))));
  }

  void DeleteValue(const std::string& strKey, const std::string& strName) override {
    Key key;
    if (Open(strKey, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
    const LONG n = RegDeleteValueW(key.get(), WexlOleText(strName).c_str());
    if (n != ERROR_FILE_NOT_FOUND) Note(n);
  }

  void DeleteTree(const std::string& strKey) override {
    if (strKey.empty()) return;  // never the root itself
    const LONG n = RegDeleteTreeW(m_hRoot, WexlOleText(strKey).c_str());
    if (n != ERROR_FILE_NOT_FOUND) Note(n);
  }

  HRESULT Commit() override { return m_hr; }

 private:
  LONG Open(const std::string& strKey, REGSAM sam, Key* pKey) const {
    return RegOpenKeyExW(m_hRoot, WexlOleText(strKey).c_str(), 0, sam, pKey->out());
  }

  LONG Create(const std::string& strKey, Key* pKey) const {
    return RegCreateKeyExW(m_hRoot, WexlOleText(strKey).c_str(), 0, nullptr,
                           REG_OPTION_NON_VOLATILE, KEY_WRITE | KEY_READ, nullptr, pKey->out(),
                           nullptr);
  }

  // Keeps the first failure for Commit; true on success.
  bool Note(LONG nError) {
    if (nError != ERROR_SUCCESS && SUCCEEDED(m_hr)) m_hr = FromWin32(nError);
    return nError == ERROR_SUCCESS;
  }

  HKEY m_hRoot;
  HRESULT m_hr = S_OK;
};

}  // namespace

HRESULT WexlOpenClassesRoot(bool /*bWrite*/, std::unique_ptr<WexlRegistry>* ppRegistry) {
  ppRegistry->reset(new ClassesRoot(HKEY_CLASSES_ROOT));
  return S_OK;
}

HRESULT WexlOpenUserClasses(bool bWrite, std::unique_ptr<WexlRegistry>* ppRegistry) {
  ppRegistry->reset();
  HKEY hRoot = nullptr;
  const LONG n =
      bWrite
          ? RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Classes", 0, nullptr,
                            REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE, nullptr, &hRoot, nullptr)
          : RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Classes", 0, KEY_READ, &hRoot);
  if (n != ERROR_SUCCESS) return FromWin32(n);
  ppRegistry->reset(new ClassesRoot(hRoot));
  return S_OK;
}
