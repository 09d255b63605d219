# The calculator's arguments read in the thread's locale while the user's default is de-DE
# (our POSIX layer takes the user's default from LANG). Under Wine the native client of
# scripts/test-windows-server does the same in both directions.
if(WIN32)
  return()
endif()
add_test(NAME CalcThreadLocale.user_de_DE
  COMMAND wexlcalc_tests --gtest_filter=WexlUtlCalcTest.ArgumentsAreReadInTheThreadsLocaleNotTheUsers)
set_tests_properties(CalcThreadLocale.user_de_DE PROPERTIES
  ENVIRONMENT "LANG=de_DE.UTF-8;LC_NUMERIC=;LC_ALL=")
