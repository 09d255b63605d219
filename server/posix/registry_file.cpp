// HKEY_CLASSES_ROOT in a text file. Writers hold an exclusive lock on a companion file
// (PATH.lock) from reading to committing, and replace the file by writing PATH.new beside it
// and renaming that over the old one, so that readers always see a whole file and a crash
// leaves the old or the new registry, never a torn one. Only the lock's holder writes
// PATH.new, so one found by the next holder is a killed writer's, and is removed.
//
// The registry names shared libraries that its readers load, so it is trusted only where no
// other user could have written it: a file or directory that another user owns or can write
// (a sticky directory aside) is refused, and the writer opens nothing through a link and
// writes only a PATH.new that it has just created itself.
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/error_text.h"
#include "server/posix/registry_file_internal.h"
#include "server/registry.h"
#include "wexlcalc/com.h"

namespace {

constexpr char kHeader[] = "WexlCalc registry 1";

// Splits at each backslash and keeps empty parts, which lets the parser notice a doubled
// separator. An empty key gives one empty part, so the result has at least one element; DeleteTree
// relies on that when it takes the last.
std::vector<std::string> SplitPath(const std::string& strKey) {
  std::vector<std::string> parts;
  size_t nStart = 0;
  for (;;) {
    const size_t nEnd = strKey.find('\\', nStart);
    parts.push_back(strKey.substr(nStart, nEnd - nStart));
    if (nEnd == std::string::npos) break;
    nStart = nEnd + 1;
  }
  return parts;
}

// Escaping line breaks keeps each value on one line, which the line-based parser needs. Unquote
// undoes exactly these five escapes, so the two must change together.
std::string Quote(const std::string& strText) {
  std::string out = "\"";
  for (char c : strText) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += c;
    }
  }
  return out + "\"";
}

// Reads a quoted text at strLine[*pPos]; false when it is not one.
bool Unquote(const std::string& strLine, size_t* pPos, std::string* pstrText) {
  // On success the position moves past the closing quote, so the caller can test what follows; on
  // failure it stays put. For "ab"= starting at 0, the text is ab and *pPos becomes 4, the equals
  // sign.
  size_t i = *pPos;
  if (i >= strLine.size() || strLine[i] != '"') return false;
  pstrText->clear();
  for (++i; i < strLine.size(); ++i) {
    char c = strLine[i];
    if (c == '"') {
      *pPos = i + 1;
      return true;
    }
    if (c == '\\') {
      if (++i >= strLine.size()) return false;
      switch (strLine[i]) {
        case '\\':
          c = '\\';
          break;
        case '"':
          c = '"';
          break;
        case 'n':
          c = '\n';
          break;
        case 'r':
          c = '\r';
          break;
        case 't':
          c = '\t';
          break;
        default:
          return false;
      }
    }
    *pstrText += c;
  }
  return false;
}

void FormatNode(const WexlRegistryNode& node, const std::string& strPath, std::string* pOut) {
  // A key's values come before its subkeys because the parser gives a value to the latest [key]
  // line and refuses a key that turns up after its subkeys. The maps fix the order of sections,
  // whatever the order of insertion.
  for (const auto& entry : node.subkeys) {
    const std::string strKey = strPath.empty() ? entry.first : strPath + "\\" + entry.first;
    *pOut += "\n[" + strKey + "]\n";
    for (const auto& value : entry.second.values) {
      *pOut += (value.first.empty() ? std::string("@") : Quote(value.first)) + "=" +
               Quote(value.second) + "\n";
    }
    FormatNode(entry.second, strKey, pOut);
  }
}

// The directory that holds strPath, where PATH.new and PATH.lock lie beside it.
std::string RegistryDirectory(const std::string& strPath) {
  const size_t nSlash = strPath.rfind('/');
  if (nSlash == std::string::npos) return ".";
  return nSlash == 0 ? "/" : strPath.substr(0, nSlash);
}

std::string OctalMode(mode_t mode) {
  char sz[16];
  std::snprintf(sz, sizeof(sz), "%04o", static_cast<unsigned>(mode & 07777));
  return sz;
}

// Why a file or directory that another user could have written is not to be trusted, or ""
// when it is ours (or root's) and only its owner can write it. A sticky directory lets no one
// replace or remove another's file, so it may be writable by all.
std::string DistrustOf(const struct stat& st, bool bDirectory) {
  if (st.st_uid != geteuid() && st.st_uid != 0) {
    return "owned by another user (uid " + std::to_string(st.st_uid) + ")";
  }
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && !(bDirectory && (st.st_mode & S_ISVTX) != 0)) {
    return std::string("writable by other users") + (bDirectory ? " without the sticky bit" : "") +
           " (mode " + OctalMode(st.st_mode) + ")";
  }
  return "";
}

// A file descriptor closed at scope end, whatever is thrown meanwhile: a lock that stayed
// open would make the process's next writer wait for ever.
class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : m_fd(fd) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    std::swap(m_fd, other.m_fd);
    return *this;
  }
  ~UniqueFd() {
    if (m_fd >= 0) close(m_fd);
  }
  int get() const { return m_fd; }

 private:
  int m_fd;
};

class RegistryFile final : public WexlRegistry {
 public:
  explicit RegistryFile(std::string strPath)
      : m_strPath(std::move(strPath)),
        m_strTemp(WexlRegistryTempPath(m_strPath)),
        m_strDir(RegistryDirectory(m_strPath)) {}

  // Held until the object goes, which releases it.
  void HoldLock(UniqueFd* pLock) { m_lock = std::move(*pLock); }

  WexlRegistryNode* Root() { return &m_root; }

  bool KeyExists(const std::string& strKey) const override { return Find(strKey) != nullptr; }

  bool HasSubkeys(const std::string& strKey) const override {
    const WexlRegistryNode* pNode = Find(strKey);
    return pNode != nullptr && !pNode->subkeys.empty();
  }

  bool GetValue(const std::string& strKey, const std::string& strName,
                std::string* pstrValue) const override {
    const WexlRegistryNode* pNode = Find(strKey);
    if (pNode == nullptr) return false;
    auto it = pNode->values.find(strName);
    if (it == pNode->values.end()) return false;
    *pstrValue = it->second;
    return true;
  }

  void CreateKey(const std::string& strKey) override { Create(strKey); }

  void SetValue(const std::string& strKey, const std::string& strName,
                const std::string& strValue) override {
    Create(strKey)->values[strName] = strValue;
  }

  void DeleteValue(const std::string& strKey, const std::string& strName) override {
    WexlRegistryNode* pNode = const_cast<WexlRegistryNode*>(Find(strKey));
    if (pNode != nullptr) pNode->values.erase(strName);
  }

  void DeleteTree(const std::string& strKey) override {
    std::vector<std::string> parts = SplitPath(strKey);
    const std::string strLast = parts.back();
    parts.pop_back();
    // Walks to the parent, since a node is erased from the map that holds it, and its whole
    // subtree goes with it. A missing ancestor means there is nothing to delete.
    WexlRegistryNode* pParent = &m_root;
    for (const std::string& part : parts) {
      auto it = pParent->subkeys.find(part);
      if (it == pParent->subkeys.end()) return;
      pParent = &it->second;
    }
    pParent->subkeys.erase(strLast);
  }

  HRESULT Commit() override {
    const std::string strText = WexlFormatRegistry(m_root);
    const std::string& strTemp = m_strTemp;
    // Created here or not at all: never a file that was there (a link another user planted
    // in a shared directory to make us overwrite its target), which is neither written nor
    // chmod-ed.
    const int fd =
        open(strTemp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
      if (errno == EEXIST) {
        return WexlFail(REGDB_E_WRITEREGDB,
                        "registry file " + m_strPath + ": " + strTemp +
                            " appeared while the registry was held, not made by a writer of "
                            "ours: nothing was written; remove it, then register again");
      }
      return WriteError("cannot create " + strTemp);
    }
    int nError = fchmod(fd, 0644) == 0 ? 0 : errno;
    for (size_t nDone = 0; nError == 0 && nDone < strText.size();) {
      const ssize_t n = write(fd, strText.data() + nDone, strText.size() - nDone);
      if (n > 0) {
        nDone += static_cast<size_t>(n);
      } else if (n == 0) {
        nError = EIO;
      } else if (errno != EINTR) {
        nError = errno;
      }
    }
    if (nError == 0 && fsync(fd) != 0) nError = errno;
    if (close(fd) != 0 && nError == 0) nError = errno;
    if (nError == 0 && rename(strTemp.c_str(), m_strPath.c_str()) != 0) nError = errno;
    if (nError != 0) {
      unlink(strTemp.c_str());  // ours: created above
      errno = nError;
      return WriteError("cannot write " + strTemp);
    }
    SyncDirectory();
    return S_OK;
  }

  void Preserve(const std::string& /*strKey*/) override {}
  // A failed Commit removed what it was writing, and nothing else was written.
  void Rollback() override {}

 private:
  HRESULT WriteError(const std::string& strWhat) const {
    return WexlFail(REGDB_E_WRITEREGDB,
                    "registry file " + m_strPath + ": " + strWhat + ": " + std::strerror(errno));
  }

  void SyncDirectory() const {
    // Nothing here may fail but the flush: the new registry stands already.
    const int fd = open(m_strDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
      fsync(fd);
      close(fd);
    }
  }

  const WexlRegistryNode* Find(const std::string& strKey) const {
    const WexlRegistryNode* pNode = &m_root;
    for (const std::string& part : SplitPath(strKey)) {
      auto it = pNode->subkeys.find(part);
      if (it == pNode->subkeys.end()) return nullptr;
      pNode = &it->second;
    }
    return pNode;
  }

  WexlRegistryNode* Create(const std::string& strKey) {
    WexlRegistryNode* pNode = &m_root;
    // operator[] adds missing levels and finds existing ones without regard to case, so a key
    // stored as CLSID keeps that spelling when clsid is asked for.
    for (const std::string& part : SplitPath(strKey)) pNode = &pNode->subkeys[part];
    return pNode;
  }

  std::string m_strPath;
  std::string m_strTemp;
  std::string m_strDir;
  UniqueFd m_lock;
  WexlRegistryNode m_root;
};

// mkdir -p of the directory that holds strPath.
bool MakeParentDirectories(const std::string& strPath) {
  // For /a/b/registry this makes /a and then /a/b: the index starts past a leading slash, and the
  // last component has no slash behind it. EEXIST is normal for levels already there.
  for (size_t i = 1; i < strPath.size(); ++i) {
    if (strPath[i] != '/') continue;
    const std::string strDir = strPath.substr(0, i);
    if (mkdir(strDir.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  return true;
}

}  // namespace

bool WexlNoCaseLess::operator()(const std::string& a, const std::string& b) const {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    const int ca = std::tolower(static_cast<unsigned char>(a[i]));
    const int cb = std::tolower(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca < cb;
  }
  // With an equal start the shorter name comes first. At equal length both orders give false,
  // which is how the map sees TypeLib and typelib as one key.
  return a.size() < b.size();
}

std::string WexlFormatRegistry(const WexlRegistryNode& root) {
  std::string out = std::string(kHeader) + "\n";
  FormatNode(root, "", &out);
  return out;
}

bool WexlParseRegistry(const std::string& strText, WexlRegistryNode* pRoot,
                       std::string* pstrError) {
  *pRoot = WexlRegistryNode();
  if (strText.empty()) return true;
  std::string strLine;
  int nLine = 0;
  size_t nNext = 0;
  WexlRegistryNode* pKey = nullptr;
  auto fail = [&](const std::string& strWhat) {
    *pstrError = "line " + std::to_string(nLine) + ": " + strWhat;
    return false;
  };
  // Lines by hand, not by a stream, which would take running out of memory for the end of
  // the text and give a registry cut short.
  while (nNext < strText.size()) {
    const size_t nEnd = strText.find('\n', nNext);
    strLine.assign(strText, nNext, nEnd == std::string::npos ? std::string::npos : nEnd - nNext);
    nNext = nEnd == std::string::npos ? strText.size() : nEnd + 1;
    ++nLine;
    if (nLine == 1) {
      if (strLine != kHeader) return fail(std::string("expected the header \"") + kHeader + "\"");
      continue;
    }
    if (strLine.empty()) continue;
    if (strLine[0] == '[') {
      if (strLine.size() < 3 || strLine.back() != ']') return fail("bad key line");
      const std::string strKey = strLine.substr(1, strLine.size() - 2);
      pKey = pRoot;
      bool bCreated = false;
      for (const std::string& part : SplitPath(strKey)) {
        if (part.empty()) return fail("empty key name in [" + strKey + "]");
        for (char c : part) {
          if (static_cast<unsigned char>(c) < 0x20) return fail("control character in a key name");
        }
        bCreated = pKey->subkeys.find(part) == pKey->subkeys.end();
        pKey = &pKey->subkeys[part];
      }
      if (!bCreated && (!pKey->values.empty() || !pKey->subkeys.empty())) {
        return fail("key [" + strKey + "] appears twice or after its subkeys");
      }
      continue;
    }
    if (pKey == nullptr) return fail("a value before the first [key]");
    std::string strName;
    size_t nPos = 0;
    if (strLine[0] == '@') {
      nPos = 1;
    } else if (!Unquote(strLine, &nPos, &strName)) {
      return fail("expected [key], @=\"value\" or \"name\"=\"value\"");
    }
    std::string strValue;
    if (nPos >= strLine.size() || strLine[nPos] != '=') return fail("expected = after the name");
    ++nPos;
    if (!Unquote(strLine, &nPos, &strValue) || nPos != strLine.size()) {
      return fail("expected a quoted value after =");
    }
    if (!pKey->values.emplace(strName, strValue).second) {
      return fail("value \"" + strName + "\" appears twice");
    }
  }
  return true;
}

std::string WexlRegistryFilePath() {
  const char* psz = std::getenv("WEXLCALC_REGISTRY");
  if (psz != nullptr && *psz != '\0') return psz;
  psz = std::getenv("XDG_DATA_HOME");
  if (psz != nullptr && *psz == '/') return std::string(psz) + "/wexlcalc/registry";
  psz = std::getenv("HOME");
  std::string strHome = psz != nullptr ? psz : "";
  if (strHome.empty()) {
    const passwd* pw = getpwuid(getuid());
    if (pw != nullptr && pw->pw_dir != nullptr) strHome = pw->pw_dir;
  }
  return strHome + "/.local/share/wexlcalc/registry";
}

std::string WexlRegistryTempPath(const std::string& strPath) { return strPath + ".new"; }

namespace {

// Opens the lock file beside the registry, never through a link, and takes it.
HRESULT TakeLock(const std::string& strPath, UniqueFd* pLock) {
  const std::string strLock = strPath + ".lock";
  auto fail = [&](const std::string& strWhy) {
    return WexlFail(REGDB_E_WRITEREGDB, "registry lock " + strLock + ": " + strWhy);
  };
  UniqueFd lock(open(strLock.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (lock.get() < 0) return fail(std::strerror(errno));
  struct stat st;
  if (fstat(lock.get(), &st) != 0) return fail(std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return fail("refused: not a regular file");
  if (st.st_uid != geteuid() && st.st_uid != 0) {
    // Whoever owns it could hold it for ever.
    return fail("refused: owned by another user (uid " + std::to_string(st.st_uid) + ")");
  }
  if (flock(lock.get(), LOCK_EX) != 0) return fail(std::strerror(errno));
  *pLock = std::move(lock);
  return S_OK;
}

// Removes the PATH.new of a writer that was killed. What cannot be removed (another user's
// file in a sticky directory, a directory) stops the writer, which never writes through it.
HRESULT RemoveStaleTemp(const std::string& strPath) {
  const std::string strTemp = WexlRegistryTempPath(strPath);
  const std::string strWhere = "registry file " + strPath + ": ";
  struct stat st;
  if (lstat(strTemp.c_str(), &st) != 0) {
    if (errno == ENOENT) return S_OK;
    return WexlFail(REGDB_E_WRITEREGDB,
                    strWhere + "cannot examine " + strTemp + ": " + std::strerror(errno));
  }
  if (S_ISDIR(st.st_mode)) {
    return WexlFail(REGDB_E_WRITEREGDB,
                    strWhere + strTemp +
                        " is a directory, where a writer puts the new registry file before it "
                        "replaces the old one: remove that directory, then register again");
  }
  if (unlink(strTemp.c_str()) != 0 && errno != ENOENT) {
    return WexlFail(REGDB_E_WRITEREGDB, strWhere + "cannot remove the stale " + strTemp + ": " +
                                            std::strerror(errno) +
                                            "; remove it, then register again");
  }
  return S_OK;
}

// Reads the whole file from fd.
bool ReadAll(int fd, std::string* pstrText) {
  char buf[65536];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof(buf));
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    pstrText->append(buf, static_cast<size_t>(n));
  }
}

}  // namespace

HRESULT WexlOpenClassesRoot(bool bWrite, std::unique_ptr<WexlRegistry>* ppRegistry) {
  ppRegistry->reset();
  const std::string strPath = WexlRegistryFilePath();
  const std::string strWhere = "registry file " + strPath + ": ";
  const HRESULT hrRefused = bWrite ? REGDB_E_WRITEREGDB : REGDB_E_READREGDB;
  if (bWrite && !MakeParentDirectories(strPath)) {
    return WexlFail(REGDB_E_WRITEREGDB,
                    strWhere + "cannot create its directory: " + std::strerror(errno));
  }
  // The directory first: whoever may write it may replace the file at any moment.
  const std::string strDir = RegistryDirectory(strPath);
  struct stat st;
  if (stat(strDir.c_str(), &st) == 0) {
    const std::string strWhy = DistrustOf(st, true);
    if (!strWhy.empty()) {
      return WexlFail(hrRefused, strWhere + "refused: its directory " + strDir + " is " + strWhy);
    }
  } else if (bWrite || errno != ENOENT) {
    return WexlFail(hrRefused, strWhere + "cannot examine its directory: " + std::strerror(errno));
  }
  auto pFile = std::make_unique<RegistryFile>(strPath);
  if (bWrite) {
    UniqueFd lock;
    HRESULT hr = TakeLock(strPath, &lock);
    if (FAILED(hr)) return hr;
    pFile->HoldLock(&lock);
    hr = RemoveStaleTemp(strPath);
    if (FAILED(hr)) return hr;
  }
  // O_NONBLOCK: a FIFO in the file's place is refused below, not waited on.
  const UniqueFd file(open(strPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.get() < 0) {
    if (errno == ENOENT) {
      *ppRegistry = std::move(pFile);  // an empty registry
      return S_OK;
    }
    return WexlFail(REGDB_E_READREGDB, strWhere + "cannot be opened: " + std::strerror(errno));
  }
  std::string strText;
  std::string strWhy;
  if (fstat(file.get(), &st) != 0) {
    strWhy = std::string("cannot be examined: ") + std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    strWhy = "refused: not a regular file";
  } else if (!(strWhy = DistrustOf(st, false)).empty()) {
    strWhy = "refused: " + strWhy;
  } else if (!ReadAll(file.get(), &strText)) {
    strWhy = std::string("cannot be read: ") + std::strerror(errno);
  }
  if (!strWhy.empty()) return WexlFail(REGDB_E_READREGDB, strWhere + strWhy);
  std::string strError;
  if (!WexlParseRegistry(strText, pFile->Root(), &strError)) {
    return WexlFail(REGDB_E_READREGDB, strWhere + "malformed, left untouched (" + strError + ")");
  }
  *ppRegistry = std::move(pFile);
  return S_OK;
}

HRESULT WexlOpenUserClasses(bool bWrite, std::unique_ptr<WexlRegistry>* ppRegistry) {
  // One tree serves both, so per-user and machine-wide registration meet in the same file and
  // under the same lock.
  return WexlOpenClassesRoot(bWrite, ppRegistry);
}
