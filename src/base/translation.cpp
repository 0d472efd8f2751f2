#include "base/translation.hpp"

#include <libintl.h>

namespace larkmoor {

const char* tr(const char* english) {
  return dgettext(kTextDomain, english);
}

const char* tr_plural(const char* singular, const char* plural, unsigned long count) {
  return dngettext(kTextDomain, singular, plural, count);
}

}  // namespace larkmoor
