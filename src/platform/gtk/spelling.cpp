#include "platform/gtk/spelling.hpp"

#include <string>
#include <string_view>
#include <vector>

#include "platform/spelling_languages.hpp"

namespace larkmoor::platform::gtk {

void check_spelling_in_user_languages(WebKitWebContext* context) {
  std::vector<std::string_view> names;
  for (const gchar* const* name = g_get_language_names(); *name != nullptr; ++name) {
    names.emplace_back(*name);
  }
  const std::vector<std::string> languages = spelling_languages(names);
  if (languages.empty()) {
    return;
  }
  std::vector<const gchar*> list;
  for (const std::string& language : languages) {
    list.push_back(language.c_str());
  }
  list.push_back(nullptr);
  webkit_web_context_set_spell_checking_languages(context, list.data());
  webkit_web_context_set_spell_checking_enabled(context, TRUE);
}

}  // namespace larkmoor::platform::gtk
