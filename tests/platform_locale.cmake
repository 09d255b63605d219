# Our POSIX layer's process default locale read from LC_ALL, LC_NUMERIC and LANG (the first
# one set wins). Each case: LANG LC_NUMERIC LC_ALL expected-LCID, "-" for a variable set empty.
# Not on Windows: there the locale is the system's, and under Wine a process started with
# another LANG would change the shared prefix under the other tests.
if(WIN32)
  return()
endif()
set(platform_locale_cases
  "de_DE.UTF-8 - - 1031"
  "en_GB.UTF-8 fr_FR.UTF-8 - 1036"
  "en_GB.UTF-8 - sv_SE.utf8 1053"
  "de_DE.UTF-8 - C 1033"
  "pl - - 1045"
  "pt_BR.UTF-8 - - 1033"
  "C - - 1033")
foreach(case IN LISTS platform_locale_cases)
  string(REPLACE " " ";" fields "${case}")
  list(TRANSFORM fields REPLACE "^-$" "")
  list(GET fields 0 lang)
  list(GET fields 1 numeric)
  list(GET fields 2 all)
  list(GET fields 3 lcid)
  string(MAKE_C_IDENTIFIER "${lang}_${numeric}_${all}" name)
  add_test(NAME ProcessLocale.${name} COMMAND wexlcalc_tests --gtest_filter=ProcessLocale.*)
  set_tests_properties(ProcessLocale.${name} PROPERTIES
    ENVIRONMENT "LANG=${lang};LC_NUMERIC=${numeric};LC_ALL=${all};WEXL_EXPECTED_LCID=${lcid}")
endforeach()
