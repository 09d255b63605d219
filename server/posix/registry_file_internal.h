// Our HKEY_CLASSES_ROOT: a tree of keys kept in one text file (doc/registry-format.md).
#ifndef WEXLCALC_SERVER_POSIX_REGISTRY_FILE_INTERNAL_H_
#define WEXLCALC_SERVER_POSIX_REGISTRY_FILE_INTERNAL_H_

#include <map>
#include <string>

// Orders names without regard to ASCII case, as the registry compares them; the first
// spelling written is kept.
struct WexlNoCaseLess {
  bool operator()(const std::string& a, const std::string& b) const;
};

struct WexlRegistryNode {
  std::map<std::string, WexlRegistryNode, WexlNoCaseLess> subkeys;
  std::map<std::string, std::string, WexlNoCaseLess> values;  // "" is the default value
};

// The text form: the header line "WexlCalc registry 1", then one section per key in order,
//   [CLSID\{2D58732D-50F7-4C44-A0E7-D7F2EA4CDF12}]
//   @="WexlUtlCalc Class"
//   "Version"="1.0"
// with \\, \", \n, \r and \t escaped in values and value names.
std::string WexlFormatRegistry(const WexlRegistryNode& root);

// The reverse. A text that is not of that form (no header, a value before any key, a bad
// escape, a repeated key or value, an empty key name) fails with *pstrError naming the line;
// an empty text is an empty registry.
bool WexlParseRegistry(const std::string& strText, WexlRegistryNode* pRoot, std::string* pstrError);

// $WEXLCALC_REGISTRY, else $XDG_DATA_HOME/wexlcalc/registry (an absolute XDG_DATA_HOME), else
// $HOME/.local/share/wexlcalc/registry.
std::string WexlRegistryFilePath();

// The file that a writer fills before renaming it over the registry at strPath: PATH.new.
std::string WexlRegistryTempPath(const std::string& strPath);

#endif  // WEXLCALC_SERVER_POSIX_REGISTRY_FILE_INTERNAL_H_
