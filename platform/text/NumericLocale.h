// Amounts travel as text read with atof and written with "%-12.2lf", which follow LC_NUMERIC.
// A QApplication sets the process locale from the environment, so with LANG=de_DE.UTF-8
// "12.50" would read as 12 and 1234.5 be written "1234,50". For its lifetime, a
// CNumericLocale makes the calling thread use the C numeric conventions, whatever the
// process's locale; other threads and the process's own locale are untouched.
// Thread use: construct and destroy on the same thread (uselocale is per thread).
#pragma once

#include <locale.h>
#include <clocale>

namespace kv::text {

class CNumericLocale {
  public:
    CNumericLocale();
    ~CNumericLocale();
    CNumericLocale(const CNumericLocale&) = delete;
    CNumericLocale& operator=(const CNumericLocale&) = delete;

  private:
    locale_t locale_ = static_cast<locale_t>(nullptr);
    locale_t previous_ = static_cast<locale_t>(nullptr);
};

}  // namespace kv::text
