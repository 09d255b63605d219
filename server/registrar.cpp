/*
 * Turns a registry script into a tree of keys and applies that tree to a registry, either writing
 * or removing it. The parser's constructor splits the text into tokens and expands replacements;
 * recursive descent then builds nested ScriptKey objects from them. Run hands each top-level key
 * to RegisterKey or UnregisterKey, which walk down the tree and build each path from the parent's.
 * Parse errors travel as thrown strings and end in Run, before the first registry call.
 */
#include "server/registrar.h"

#include <cctype>
#include <memory>
#include <utility>
#include <vector>

namespace {

enum class Marker { kNone, kForceRemove, kNoRemove, kDelete };

struct ScriptValue {
  std::string strName;
  std::string strValue;
};

// One key with its whole subtree. bHasDefault tells "= s ''", which writes an empty default value,
// from a key without an assignment, whose default is not written.
struct ScriptKey {
  Marker marker = Marker::kNone;
  std::string strName;
  bool bHasDefault = false;
  std::string strDefault;
  std::vector<ScriptValue> values;
  std::vector<ScriptKey> subkeys;
};

bool EqualsNoCase(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i) {
    // std::tolower is undefined for negative values other than EOF, so UTF-8 bytes above 127 must
    // pass through unsigned char.
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  // Both texts must end together: "value" against "val" stops at i = 3 and is unequal.
  return i == a.size() && b[i] == '\0';
}

// bQuoted keeps text apart from syntax: a key named val, Delete or { can be written in quotes.
struct Token {
  std::string strText;
  bool bQuoted = false;
  int nLine = 0;
};

// Reads a whole script into its key trees. Throws std::string with the cause.
class ScriptParser {
 public:
  ScriptParser(const std::string& strScript, const std::map<std::string, std::string>& repl)
      : m_replacements(repl) {
    Tokenize(strScript);
  }

  std::vector<ScriptKey> ParseRoots() {
    std::vector<ScriptKey> keys;
    while (m_nPos < m_tokens.size()) {
      const Token root = Next("a root key");
      if (root.bQuoted || !(EqualsNoCase(root.strText, "HKCR") ||
                            EqualsNoCase(root.strText, "HKEY_CLASSES_ROOT"))) {
        Fail(root, "only HKCR is served, not '" + root.strText + "'");
      }
      Expect("{");
      ScriptKey block;
      ParseBlock(&block);
      if (!block.values.empty()) Fail(root, "values need a key below the root");
      // The root's own name is dropped, as paths are relative to it; several HKCR blocks join into
      // one list in script order.
      for (ScriptKey& key : block.subkeys) keys.push_back(std::move(key));
    }
    return keys;
  }

 private:
  [[noreturn]] void Fail(const Token& token, const std::string& strWhat) const {
    throw "line " + std::to_string(token.nLine) + ": " + strWhat;
  }

  bool AtSymbol(const char* pszSymbol) const {
    return m_nPos < m_tokens.size() && !m_tokens[m_nPos].bQuoted &&
           m_tokens[m_nPos].strText == pszSymbol;
  }

  Token Next(const char* pszWhat) {
    if (m_nPos >= m_tokens.size()) {
      Token end;
      // Tokenize has finished by now, so m_nLine is the line where the script ends.
      end.nLine = m_nLine;
      Fail(end, std::string("script ends where ") + pszWhat + " is expected");
    }
    return m_tokens[m_nPos++];
  }

  void Expect(const char* pszSymbol) {
    const Token token = Next(pszSymbol);
    if (token.bQuoted || token.strText != pszSymbol) {
      Fail(token, std::string("expected '") + pszSymbol + "', found '" + token.strText + "'");
    }
  }

  // "= s 'text'" after a key or value name.
  std::string ParseAssignedString() {
    Expect("=");
    const Token type = Next("a value type");
    if (type.bQuoted || !EqualsNoCase(type.strText, "s")) {
      Fail(type, "only string values (s) are served, not '" + type.strText + "'");
    }
    return Next("a value").strText;
  }

  // Subkeys and val entries up to and with the closing brace.
  void ParseBlock(ScriptKey* pKey) {
    // A missing closing brace still ends the loop: with no tokens left, ParseKey calls Next, which
    // throws.
    for (;;) {
      if (AtSymbol("}")) {
        ++m_nPos;
        return;
      }
      if (m_nPos < m_tokens.size() && !m_tokens[m_nPos].bQuoted &&
          EqualsNoCase(m_tokens[m_nPos].strText, "val")) {
        ++m_nPos;
        ScriptValue value;
        value.strName = Next("a value name").strText;
        value.strValue = ParseAssignedString();
        pKey->values.push_back(std::move(value));
        continue;
      }
      pKey->subkeys.push_back(ParseKey());
    }
  }

  ScriptKey ParseKey() {
    ScriptKey key;
    Token name = Next("a key name or '}'");
    if (!name.bQuoted) {
      if (EqualsNoCase(name.strText, "ForceRemove")) key.marker = Marker::kForceRemove;
      if (EqualsNoCase(name.strText, "NoRemove")) key.marker = Marker::kNoRemove;
      if (EqualsNoCase(name.strText, "Delete")) key.marker = Marker::kDelete;
      if (key.marker != Marker::kNone) name = Next("a key name");
    }
    if (!name.bQuoted && (name.strText == "{" || name.strText == "=" || name.strText == "}")) {
      Fail(name, "expected a key name, found '" + name.strText + "'");
    }
    // Join separates levels with a backslash, so a name holding one would span several levels. An
    // empty name, as from a replacement with an empty value, would make a top-level path "", the
    // root itself.
    if (name.strText.empty() || name.strText.find('\\') != std::string::npos) {
      Fail(name, "bad key name '" + name.strText + "'");
    }
    key.strName = name.strText;
    if (AtSymbol("=")) {
      key.bHasDefault = true;
      key.strDefault = ParseAssignedString();
    }
    if (AtSymbol("{")) {
      ++m_nPos;
      ParseBlock(&key);
    }
    return key;
  }

  // Works in one pass: inserted text is not scanned again, so a % inside a replacement's value
  // stays as it is. In "a%%b" the second % is found right after the first, the name is empty and
  // "a%b" results.
  std::string Replace(const std::string& strText, int nLine) {
    std::string out;
    for (size_t i = 0; i < strText.size(); ++i) {
      if (strText[i] != '%') {
        out += strText[i];
        continue;
      }
      const size_t nEnd = strText.find('%', i + 1);
      Token at;
      at.nLine = nLine;
      if (nEnd == std::string::npos) Fail(at, "unclosed % in '" + strText + "'");
      const std::string strName = strText.substr(i + 1, nEnd - i - 1);
      if (strName.empty()) {
        out += '%';
      } else {
        auto it = m_replacements.find(strName);
        if (it == m_replacements.end()) Fail(at, "unknown replacement %" + strName + "%");
        out += it->second;
      }
      i = nEnd;
    }
    return out;
  }

  void Tokenize(const std::string& s) {
    size_t i = 0;
    while (i < s.size()) {
      const char c = s[i];
      if (c == '\n') ++m_nLine;
      if (std::isspace(static_cast<unsigned char>(c))) {
        ++i;
        continue;
      }
      Token token;
      // Taken before the text is read, so an error in a quoted text of several lines names the
      // line where it opens.
      token.nLine = m_nLine;
      if (c == '{' || c == '}' || c == '=') {
        token.strText = std::string(1, c);
        ++i;
      } else if (c == '\'') {
        token.bQuoted = true;
        for (++i;; ++i) {
          if (i >= s.size()) Fail(token, "unclosed quote");
          if (s[i] == '\n') ++m_nLine;
          if (s[i] == '\'') {
            // A doubled quote is looked for before the closing one: 'it''s' gives it's, while ''
            // alone gives an empty text.
            if (i + 1 < s.size() && s[i + 1] == '\'') {
              token.strText += '\'';
              ++i;
              continue;
            }
            ++i;
            break;
          }
          token.strText += s[i];
        }
        // Expanded only once the token's end is known, so spaces, braces or quotes in a
        // replacement cannot split it.
        token.strText = Replace(token.strText, token.nLine);
      } else {
        while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i])) && s[i] != '{' &&
               s[i] != '}' && s[i] != '=' && s[i] != '\'') {
          token.strText += s[i++];
        }
        token.strText = Replace(token.strText, token.nLine);
      }
      m_tokens.push_back(std::move(token));
    }
  }

  // Held by reference: the map must outlive the parser.
  const std::map<std::string, std::string>& m_replacements;
  std::vector<Token> m_tokens;
  size_t m_nPos = 0;
  int m_nLine = 1;
};

std::string Join(const std::string& strParent, const std::string& strName) {
  return strParent.empty() ? strName : strParent + "\\" + strName;
}

// Writes parents before children. For NoRemove CLSID with ForceRemove {X} below it, the calls are
// CreateKey("CLSID"), DeleteTree("CLSID\{X}"), CreateKey("CLSID\{X}"), then its values and
// subkeys.
void RegisterKey(const ScriptKey& key, const std::string& strParent, WexlRegistry* pRegistry) {
  const std::string strPath = Join(strParent, key.strName);
  if (key.marker == Marker::kDelete) {
    pRegistry->DeleteTree(strPath);
    return;
  }
  // Must precede CreateKey, or subkeys and values of an earlier registration would survive.
  if (key.marker == Marker::kForceRemove) pRegistry->DeleteTree(strPath);
  pRegistry->CreateKey(strPath);
  if (key.bHasDefault) pRegistry->SetValue(strPath, "", key.strDefault);
  for (const ScriptValue& value : key.values) {
    pRegistry->SetValue(strPath, value.strName, value.strValue);
  }
  for (const ScriptKey& subkey : key.subkeys) RegisterKey(subkey, strPath, pRegistry);
}

void UnregisterKey(const ScriptKey& key, const std::string& strParent, WexlRegistry* pRegistry) {
  const std::string strPath = Join(strParent, key.strName);
  // A Delete key was not created by registration, so removal has nothing to undo. A missing key
  // has no subkeys to visit either.
  if (key.marker == Marker::kDelete || !pRegistry->KeyExists(strPath)) return;
  if (key.marker == Marker::kForceRemove) {
    pRegistry->DeleteTree(strPath);
    return;
  }
  // Subkeys go first, so that the HasSubkeys test below sees just those the script did not remove.
  for (const ScriptKey& subkey : key.subkeys) UnregisterKey(subkey, strPath, pRegistry);
  // Returns before the values are touched: a NoRemove key keeps its own values too.
  if (key.marker == Marker::kNoRemove) return;
  for (const ScriptValue& value : key.values) pRegistry->DeleteValue(strPath, value.strName);
  if (!pRegistry->HasSubkeys(strPath)) pRegistry->DeleteTree(strPath);
}

}  // namespace

void WexlRegistrar::AddReplacement(const std::string& strName, const std::string& strValue) {
  m_replacements[strName] = strValue;
}

HRESULT WexlRegistrar::Run(const std::string& strScript, bool bRegister, WexlRegistry* pRegistry,
                           std::string* pstrError) const {
  std::vector<ScriptKey> roots;
  try {
    // roots owns copies of all texts, so the temporary parser may end with this statement.
    roots = ScriptParser(strScript, m_replacements).ParseRoots();
  } catch (const std::string& strWhy) {
    *pstrError = "registry script, " + strWhy;
    return E_INVALIDARG;
  }
  for (const ScriptKey& key : roots) {
    if (bRegister) {
      RegisterKey(key, "", pRegistry);
    } else {
      UnregisterKey(key, "", pRegistry);
    }
  }
  // The registry calls above return no status; a failure to write can show only in the caller's
  // Commit.
  return S_OK;
}
