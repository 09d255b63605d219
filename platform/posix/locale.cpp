// Built-in regional settings of the locales the library knows, per-thread locale and user
// overrides of entries (what SetLocaleInfo changes on Windows).
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

#include "platform/posix/locale_internal.h"

namespace wexl {
namespace posix {
namespace {

constexpr LCTYPE kNoUserOverride = 0x80000000;

// The entries each locale carries, in table column order.
constexpr LCTYPE kEntryTypes[] = {
    LOCALE_SDECIMAL,    LOCALE_STHOUSAND,     LOCALE_SMONDECIMALSEP, LOCALE_SMONTHOUSANDSEP,
    LOCALE_SCURRENCY,   LOCALE_SPOSITIVESIGN, LOCALE_SNEGATIVESIGN,  WEXL_LOCALE_STRUE,
    WEXL_LOCALE_SFALSE, LOCALE_SSHORTDATE,    LOCALE_STIMEFORMAT,    LOCALE_S1159,
    LOCALE_S2359,
};
constexpr int kEntryCount = sizeof(kEntryTypes) / sizeof(kEntryTypes[0]);

// CachedLocale fills its strings by position in kEntryTypes, while Entry finds them through
// LocaleEntryIndex. If the two orders differed, a request for one type would read another type's
// text, so a mismatch stops the build.
constexpr bool ColumnsMatchEntryIndex() {
  for (int i = 0; i < kEntryCount; ++i) {
    if (LocaleEntryIndex(kEntryTypes[i]) != i) return false;
  }
  return kEntryCount == kLocaleEntryCount;
}
static_assert(ColumnsMatchEntryIndex(), "the table's columns are the order LocaleEntryIndex gives");

struct LocaleRow {
  LCID lcid;
  const char* pszPosixName;  // language_TERRITORY
  const char16_t* entries[kEntryCount];
};

// Values as the platform ships them. Thousands separators written as U+00A0 also accept a
// plain space when parsing.
const LocaleRow kLocales[] = {
    {1033,
     "en_US",
     {u".", u",", u".", u",", u"$", u"", u"-", u"True", u"False", u"M/d/yyyy", u"h:mm:ss tt", u"AM",
      u"PM"}},
    {2057,
     "en_GB",
     {u".", u",", u".", u",", u"\u00a3", u"", u"-", u"True", u"False", u"dd/MM/yyyy", u"HH:mm:ss",
      u"AM", u"PM"}},
    {1031,
     "de_DE",
     {u",", u".", u",", u".", u"\u20ac", u"", u"-", u"Wahr", u"Falsch", u"dd.MM.yyyy", u"HH:mm:ss",
      u"", u""}},
    {1036,
     "fr_FR",
     {u",", u"\u00a0", u",", u"\u00a0", u"\u20ac", u"", u"-", u"Vrai", u"Faux", u"dd/MM/yyyy",
      u"HH:mm:ss", u"", u""}},
    {1034,
     "es_ES",
     {u",", u".", u",", u".", u"\u20ac", u"", u"-", u"Verdadero", u"Falso", u"dd/MM/yyyy",
      u"H:mm:ss", u"", u""}},
    {1045,
     "pl_PL",
     {u",", u"\u00a0", u",", u"\u00a0", u"z\u0142", u"", u"-", u"Prawda", u"Fa\u0142sz",
      u"dd.MM.yyyy", u"HH:mm:ss", u"", u""}},
    {1043,
     "nl_NL",
     {u",", u".", u",", u".", u"\u20ac", u"", u"-", u"Waar", u"Onwaar", u"d-M-yyyy", u"HH:mm:ss",
      u"", u""}},
    {1053,
     "sv_SE",
     {u",", u"\u00a0", u",", u"\u00a0", u"kr", u"", u"-", u"Sant", u"Falskt", u"yyyy-MM-dd",
      u"HH:mm:ss", u"", u""}},
    {127,
     "",
     {u".", u",", u".", u",", u"\u00a4", u"+", u"-", u"True", u"False", u"MM/dd/yyyy", u"HH:mm:ss",
      u"AM", u"PM"}},
};

// The result points into the constant table and stays valid for the whole run; nullptr means the
// table has no such identifier.
const LocaleRow* FindRow(LCID lcid) {
  for (const LocaleRow& row : kLocales) {
    if (row.lcid == lcid) return &row;
  }
  return nullptr;
}

int EntryIndex(LCTYPE type) { return LocaleEntryIndex(type); }

// "de_DE.UTF-8@euro" -> 1031; a bare language takes the first table row of that language.
LCID LocaleFromPosixName(const char* name) {
  std::string tag(name);
  tag = tag.substr(0, tag.find_first_of(".@"));
  for (const LocaleRow& row : kLocales) {
    if (tag == row.pszPosixName) return row.lcid;
  }
  // Row order matters here: "en" gives 1033 because en_US stands before en_GB. A full name without
  // an exact match, such as "pt_BR", gets no fallback by language and ends in 0.
  if (tag.size() == 2) {
    for (const LocaleRow& row : kLocales) {
      if (std::strncmp(row.pszPosixName, tag.c_str(), 2) == 0) return row.lcid;
    }
  }
  return 0;
}

std::mutex& OverrideMutex() {
  static std::mutex mutex;
  return mutex;
}

// Keyed by resolved locale and table column, so an override set through a default identifier and
// one set through the explicit LCID share an entry. Hold OverrideMutex for every access.
std::map<std::pair<LCID, int>, std::u16string>& Overrides() {
  static std::map<std::pair<LCID, int>, std::u16string> overrides;
  return overrides;
}

// Set once any entry is overridden; until then conversions skip the lock.
std::atomic<bool> g_bAnyOverride{false};

// Counts the overrides made; a thread's cached entries of an older count are read again.
std::atomic<unsigned> g_nOverrideGeneration{0};

// The thread's entries, reached through a plain pointer so that the usual lookup needs no
// check of the object's construction.
thread_local LocaleEntries* t_pCachedLocale = nullptr;

LocaleEntries& ThreadLocaleEntries() {
  static thread_local LocaleEntries entries;
  return entries;
}

thread_local LCID t_lcidThreadLocale = 0;  // 0: not set, use the process default

// ThreadDecimalSeparator's answer and what it was read for; no locale has the identifier
// 0xFFFFFFFF, so the first call reads it.
struct ThreadSeparator {
  LCID lcid = 0xFFFFFFFF;
  unsigned nGeneration = 0;
  OLECHAR ch = 0;
};
thread_local ThreadSeparator t_separator;

}  // namespace

LCID ProcessDefaultLocale() {
  // Computed on the first call and then kept, so later changes to the environment have no effect.
  static const LCID lcid = [] {
    for (const char* var : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
      const char* value = std::getenv(var);
      // An empty variable counts as unset. The first non-empty one decides even if it names no
      // known locale: LC_ALL=C with LANG=de_DE gives 1033, not 1031.
      if (value == nullptr || *value == '\0') continue;
      const LCID found = LocaleFromPosixName(value);
      return found != 0 ? found : LCID{1033};
    }
    return LCID{1033};
  }();
  return lcid;
}

LCID ResolveLocale(LCID lcid) {
  // For example, 0x10407 becomes 0x0407, which is 1031.
  lcid &= 0xFFFF;  // sort identifiers do not change the entries we keep
  if (lcid == LOCALE_NEUTRAL || lcid == LOCALE_USER_DEFAULT || lcid == LOCALE_SYSTEM_DEFAULT) {
    return ProcessDefaultLocale();
  }
  return FindRow(lcid) != nullptr ? lcid : 0;
}

std::u16string LocaleText(LCID lcid, LCTYPE type, bool bNoOverride) {
  LCID resolved = ResolveLocale(lcid);
  // The invariant locale has a row in the table, so FindRow below cannot return nullptr.
  if (resolved == 0) resolved = LOCALE_INVARIANT;
  const int index = EntryIndex(type);
  if (index < 0) return std::u16string();
  if (!bNoOverride && g_bAnyOverride.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> lock(OverrideMutex());
    auto it = Overrides().find({resolved, index});
    // The string is copied before the lock is released, so a concurrent SetLocaleInfoW cannot
    // change it midway.
    if (it != Overrides().end()) return it->second;
  }
  return FindRow(resolved)->entries[index];
}

// Each thread keeps a single slot, which is reused only if locale, override flag and generation
// all match. Alternating between two locales therefore refills it on every call.
const LocaleEntries& CachedLocale(LCID lcid, bool bNoOverride) {
  lcid &= 0xFFFF;
  LocaleEntries* cached = t_pCachedLocale;
  // Read before the entries are filled. An override arriving during the fill then leaves an older
  // count in the slot, and the next call reads again; a count taken afterwards could mark old text
  // as current.
  const unsigned generation = g_nOverrideGeneration.load(std::memory_order_acquire);
  if (cached != nullptr && cached->m_lcid == lcid && cached->m_bNoOverride == bNoOverride &&
      cached->m_nGeneration == generation) {
    return *cached;
  }
  LocaleEntries& cache = ThreadLocaleEntries();
  t_pCachedLocale = &cache;
  // LocaleText may throw while allocating. A masked lcid is at most 0xFFFF, so this value matches
  // no request and the next call starts a new fill.
  cache.m_lcid = 0xFFFFFFFF;  // a failed fill leaves no half-filled entries behind
  for (int i = 0; i < kEntryCount; ++i) {
    cache.m_entries[i] = LocaleText(lcid, kEntryTypes[i], bNoOverride);
  }
  cache.m_lcid = lcid;
  cache.m_bKnown = ResolveLocale(lcid) != 0;
  cache.m_bNoOverride = bNoOverride;
  cache.m_nGeneration = generation;
  return cache;
}

OLECHAR ThreadDecimalSeparator() {
  const LCID lcid = t_lcidThreadLocale != 0 ? t_lcidThreadLocale : ProcessDefaultLocale();
  // Read before the entry: an override made in between only makes the next call read again.
  const unsigned generation = g_nOverrideGeneration.load(std::memory_order_acquire);
  ThreadSeparator& cached = t_separator;
  if (cached.lcid == lcid && cached.nGeneration == generation) return cached.ch;
  OLECHAR ch = 0;
  try {
    const LocaleEntries& entries = CachedLocale(lcid, false);
    const std::u16string_view text = entries.Entry(LOCALE_SDECIMAL);
    if (entries.Known() && text.size() == 1) ch = text[0];
  } catch (...) {
    return 0;  // out of memory is no answer to keep: the next call reads again
  }
  cached.lcid = lcid;
  cached.nGeneration = generation;
  cached.ch = ch;
  return ch;
}

}  // namespace posix
}  // namespace wexl

using wexl::posix::ResolveLocale;

extern "C" {

LCID GetThreadLocale(void) {
  return wexl::posix::t_lcidThreadLocale != 0 ? wexl::posix::t_lcidThreadLocale
                                              : wexl::posix::ProcessDefaultLocale();
}

// Stores the resolved identifier, without sort bits; an unknown locale leaves the previous setting
// in place.
BOOL SetThreadLocale(LCID locale) {
  const LCID resolved = ResolveLocale(locale);
  if (resolved == 0) return FALSE;
  wexl::posix::t_lcidThreadLocale = resolved;
  return TRUE;
}

LCID GetUserDefaultLCID(void) { return wexl::posix::ProcessDefaultLocale(); }

// Returns the length including the terminating null, or 0 on failure. With cchData 0 it only
// reports the size needed: 2 for ",", 9 for "HH:mm:ss". A buffer that is too small is left
// untouched.
int GetLocaleInfoW(LCID locale, LCTYPE lctype, OLECHAR* lpLCData, int cchData) {
  if (cchData < 0 || (cchData > 0 && lpLCData == nullptr)) return 0;
  const bool bNoOverride = (lctype & wexl::posix::kNoUserOverride) != 0;
  lctype &= ~wexl::posix::kNoUserOverride;
  // Entry answers "" for an unknown type, which would look like a valid empty value, so such types
  // are refused first.
  if (wexl::posix::EntryIndex(lctype) < 0) return 0;
  std::u16string_view text;
  try {
    const wexl::posix::LocaleEntries& entries = wexl::posix::CachedLocale(locale, bNoOverride);
    // Conversions fall back to the invariant entries for an unknown locale, but here it is a
    // failure.
    if (!entries.Known()) return 0;
    // The view points into the thread's cache slot, so no other CachedLocale call may come before
    // the copy below.
    text = entries.Entry(lctype);
  } catch (...) {
    return 0;
  }
  const int needed = static_cast<int>(text.size()) + 1;
  if (cchData == 0) return needed;
  if (cchData < needed) return 0;
  std::copy(text.begin(), text.end(), lpLCData);  // a character or two: no library call
  lpLCData[text.size()] = 0;
  return needed;
}

BOOL SetLocaleInfoW(LCID locale, LCTYPE lctype, const OLECHAR* lpLCData) {
  const LCID resolved = ResolveLocale(locale);
  const int index = wexl::posix::EntryIndex(lctype);
  if (resolved == 0 || index < 0 || lpLCData == nullptr) return FALSE;
  try {
    std::lock_guard<std::mutex> lock(wexl::posix::OverrideMutex());
    // Replaces any earlier override. Setting the built-in text again keeps an entry in the map
    // rather than removing it.
    wexl::posix::Overrides()[{resolved, index}] = lpLCData;
    wexl::posix::g_bAnyOverride.store(true, std::memory_order_release);
    // Raised last, after the text and the flag are in place. Otherwise a reader could see the new
    // count with the flag still false and cache the built-in text as current.
    wexl::posix::g_nOverrideGeneration.fetch_add(1, std::memory_order_acq_rel);
  } catch (...) {
    return FALSE;
  }
  return TRUE;
}

}  // extern "C"
