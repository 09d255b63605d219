// HKEY_CLASSES_ROOT on Windows, and the user's own classes (HKEY_CURRENT_USER\Software\Classes):
// the system registry through advapi32.
//
// The system registry has no transactions that every Windows (and Wine) offers, so changes
// are written as they are made and Commit reports the first failure among them. Before each
// change the object notes how to undo it (a key it creates, a value it sets or deletes, a tree
// it deletes, saved whole), and Rollback undoes them, the newest first: a registration that
// fails leaves the keys as it found them. The registrar makes no change before its script has
// been read whole, so a script that does not parse leaves the registry as it was.
#include <memory>
#include <utility>
#include <vector>

#include "platform/ole_text.h"
#include "server/registry.h"

namespace {

// Registry paths and values as the system takes them (OLECHAR is wchar_t there).
std::wstring WideFromUtf8(const std::string& strText) {
  const WexlOleText text(strText);
  return std::wstring(text.c_str(), text.size());
}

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

// A value as it is stored: its name, type and bytes.
struct SavedValue {
  std::wstring name;
  DWORD dwType = REG_NONE;
  std::vector<BYTE> data;
};

// A key with its values and subkeys, as it was.
struct SavedTree {
  std::vector<SavedValue> values;
  std::vector<std::pair<std::wstring, SavedTree>> subkeys;
};

// How to give one change back.
struct Undo {
  enum Kind {
    kRemoveKey,     // the change created key
    kRestoreValue,  // it set or deleted the value, which held value
    kRemoveValue,   // it set the value value.name, which did not exist
    kRestoreTree,   // it deleted key, which held tree
    kReplaceTree,   // others change key: it becomes tree again (or goes, !bExisted)
  };
  Undo(Kind k, std::wstring strKey) : kind(k), key(std::move(strKey)) {}

  Kind kind;
  std::wstring key;
  SavedValue value;
  bool bExisted = false;
  SavedTree tree;
};

// What the value strName of hKey holds; false when it does not exist or cannot be read.
bool SaveValue(HKEY hKey, const std::wstring& name, SavedValue* pValue) {
  DWORD cb = 0;
  DWORD dwType = REG_NONE;
  if (RegQueryValueExW(hKey, name.c_str(), nullptr, &dwType, nullptr, &cb) != ERROR_SUCCESS) {
    return false;
  }
  pValue->name = name;
  pValue->dwType = dwType;
  pValue->data.assign(cb, 0);
  if (cb == 0) return true;
  if (RegQueryValueExW(hKey, name.c_str(), nullptr, &dwType, pValue->data.data(), &cb) !=
      ERROR_SUCCESS) {
    return false;
  }
  pValue->data.resize(cb);
  return true;
}

// Everything below hKey, as far as it can be read.
void SaveTree(HKEY hKey, SavedTree* pTree) {
  DWORD cSubKeys = 0;
  DWORD cchMaxSubKey = 0;
  DWORD cValues = 0;
  DWORD cchMaxValueName = 0;
  if (RegQueryInfoKeyW(hKey, nullptr, nullptr, nullptr, &cSubKeys, &cchMaxSubKey, nullptr, &cValues,
                       &cchMaxValueName, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
    return;
  }
  std::vector<wchar_t> name(cchMaxValueName + 2);
  for (DWORD i = 0; i < cValues; ++i) {
    DWORD cch = static_cast<DWORD>(name.size());
    if (RegEnumValueW(hKey, i, name.data(), &cch, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS) {
      continue;
    }
    SavedValue value;
    if (SaveValue(hKey, std::wstring(name.data(), cch), &value)) {
      pTree->values.push_back(std::move(value));
    }
  }
  name.assign(cchMaxSubKey + 2, L'\0');
  for (DWORD i = 0; i < cSubKeys; ++i) {
    DWORD cch = static_cast<DWORD>(name.size());
    if (RegEnumKeyExW(hKey, i, name.data(), &cch, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS) {
      continue;
    }
    const std::wstring subkey(name.data(), cch);
    HKEY hSub = nullptr;
    if (RegOpenKeyExW(hKey, subkey.c_str(), 0, KEY_READ, &hSub) != ERROR_SUCCESS) continue;
    pTree->subkeys.emplace_back(subkey, SavedTree());
    SaveTree(hSub, &pTree->subkeys.back().second);
    RegCloseKey(hSub);
  }
}

void WriteValue(HKEY hKey, const SavedValue& value) {
  RegSetValueExW(hKey, value.name.c_str(), 0, value.dwType,
                 value.data.empty() ? nullptr : value.data.data(),
                 static_cast<DWORD>(value.data.size()));
}

void WriteTree(HKEY hRoot, const std::wstring& key, const SavedTree& tree) {
  HKEY hKey = nullptr;
  if (RegCreateKeyExW(hRoot, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                      &hKey, nullptr) != ERROR_SUCCESS) {
    return;
  }
  for (const SavedValue& value : tree.values) WriteValue(hKey, value);
  RegCloseKey(hKey);
  for (const auto& subkey : tree.subkeys)
    WriteTree(hRoot, key + L"\\" + subkey.first, subkey.second);
}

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
    NoteCreation(WideFromUtf8(strKey));
    Key key;
    Note(Create(strKey, &key));
  }

  void SetValue(const std::string& strKey, const std::string& strName,
                const std::string& strValue) override {
    const std::wstring name = WideFromUtf8(strName);
    NoteValue(WideFromUtf8(strKey), name, true);
    Key key;
    if (!Note(Create(strKey, &key))) return;
    const std::wstring value = WideFromUtf8(strValue);
    Note(RegSetValueExW(key.get(), name.c_str(), 0, REG_SZ,
                        reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))));
  }

  void DeleteValue(const std::string& strKey, const std::string& strName) override {
    Key key;
    if (Open(strKey, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
    const std::wstring name = WideFromUtf8(strName);
    NoteValue(WideFromUtf8(strKey), name, false);
    const LONG n = RegDeleteValueW(key.get(), name.c_str());
    if (n != ERROR_FILE_NOT_FOUND) Note(n);
  }

  void DeleteTree(const std::string& strKey) override {
    if (strKey.empty()) return;  // never the root itself
    const std::wstring key = WideFromUtf8(strKey);
    Key saved;
    if (RegOpenKeyExW(m_hRoot, key.c_str(), 0, KEY_READ, saved.out()) == ERROR_SUCCESS) {
      Undo undo(Undo::kRestoreTree, key);
      SaveTree(saved.get(), &undo.tree);
      m_journal.push_back(std::move(undo));
    }
    const LONG n = RegDeleteTreeW(m_hRoot, key.c_str());
    if (n != ERROR_FILE_NOT_FOUND) Note(n);
  }

  HRESULT Commit() override { return m_hr; }

  void Preserve(const std::string& strKey) override {
    Undo undo(Undo::kReplaceTree, WideFromUtf8(strKey));
    Key saved;
    if (RegOpenKeyExW(m_hRoot, undo.key.c_str(), 0, KEY_READ, saved.out()) == ERROR_SUCCESS) {
      undo.bExisted = true;
      SaveTree(saved.get(), &undo.tree);
    }
    m_journal.push_back(std::move(undo));
  }

  void Rollback() override {
    for (auto it = m_journal.rbegin(); it != m_journal.rend(); ++it) {
      const Undo& undo = *it;
      switch (undo.kind) {
        case Undo::kRemoveKey:
          RegDeleteTreeW(m_hRoot, undo.key.c_str());
          break;
        case Undo::kRestoreValue:
        case Undo::kRemoveValue: {
          Key key;
          if (RegOpenKeyExW(m_hRoot, undo.key.c_str(), 0, KEY_SET_VALUE, key.out()) !=
              ERROR_SUCCESS) {
            break;
          }
          if (undo.kind == Undo::kRestoreValue) {
            WriteValue(key.get(), undo.value);
          } else {
            RegDeleteValueW(key.get(), undo.value.name.c_str());
          }
          break;
        }
        case Undo::kRestoreTree:
          WriteTree(m_hRoot, undo.key, undo.tree);
          break;
        case Undo::kReplaceTree:
          RegDeleteTreeW(m_hRoot, undo.key.c_str());
          if (undo.bExisted) WriteTree(m_hRoot, undo.key, undo.tree);
          break;
      }
    }
    m_journal.clear();
  }

 private:
  LONG Open(const std::string& strKey, REGSAM sam, Key* pKey) const {
    return RegOpenKeyExW(m_hRoot, WexlOleText(strKey).c_str(), 0, sam, pKey->out());
  }

  LONG Create(const std::string& strKey, Key* pKey) const {
    return RegCreateKeyExW(m_hRoot, WexlOleText(strKey).c_str(), 0, nullptr,
                           REG_OPTION_NON_VOLATILE, KEY_WRITE | KEY_READ, nullptr, pKey->out(),
                           nullptr);
  }

  // Before key is created: the first of its parents that does not exist yet goes on undo.
  void NoteCreation(const std::wstring& key) {
    for (size_t nEnd = 0; nEnd != std::wstring::npos;) {
      nEnd = key.find(L'\\', nEnd + 1);
      const std::wstring prefix = key.substr(0, nEnd);
      Key probe;
      const LONG n = RegOpenKeyExW(m_hRoot, prefix.c_str(), 0, KEY_READ, probe.out());
      if (n == ERROR_FILE_NOT_FOUND) {
        m_journal.emplace_back(Undo::kRemoveKey, prefix);
        return;
      }
    }
  }

  // Before the value name of key is set (bSet) or deleted: how to give it back.
  void NoteValue(const std::wstring& key, const std::wstring& name, bool bSet) {
    Key probe;
    if (RegOpenKeyExW(m_hRoot, key.c_str(), 0, KEY_QUERY_VALUE, probe.out()) != ERROR_SUCCESS) {
      if (bSet) NoteCreation(key);
      return;
    }
    Undo undo(Undo::kRestoreValue, key);
    if (!SaveValue(probe.get(), name, &undo.value)) {
      if (!bSet) return;
      undo.kind = Undo::kRemoveValue;
      undo.value.name = name;
    }
    m_journal.push_back(std::move(undo));
  }

  // Keeps the first failure for Commit; true on success.
  bool Note(LONG nError) {
    if (nError != ERROR_SUCCESS && SUCCEEDED(m_hr)) m_hr = FromWin32(nError);
    return nError == ERROR_SUCCESS;
  }

  HKEY m_hRoot;
  HRESULT m_hr = S_OK;
  std::vector<Undo> m_journal;  // the changes so far, the oldest first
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
