#include "platform/gtk/translations.hpp"

#include <glib.h>
#include <libintl.h>

#include <clocale>
#include <optional>
#include <string>

#include "base/translation.hpp"
#include "platform/gtk/gobject_ptr.hpp"
#include "platform/gtk/standard_directories.hpp"

namespace larkmoor::platform::gtk {

void use_translations() {
  // GTK sets the locale too, and warns when the environment's is not installed, but only once its display
  // opens: texts may be looked up before.
  std::setlocale(LC_ALL, "");
  const std::optional<std::string> folder = find_standard_directory(StandardDirectory::kExecutable);
  if (!folder) {
    return;
  }
  const GCharPtr catalogs(g_build_filename(folder->c_str(), "locale", nullptr));
  bindtextdomain(kTextDomain, catalogs.get());
  bind_textdomain_codeset(kTextDomain, "UTF-8");
}

}  // namespace larkmoor::platform::gtk
