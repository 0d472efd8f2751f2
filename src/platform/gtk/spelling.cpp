/*
 * Matches the languages GLib reports for the user's locale against the dictionary tags enchant
 * lists, then hands the chosen tags to the web context. Nothing is kept between calls, so each
 * call lists the dictionaries afresh. Both early returns leave the context's spell checking
 * settings as they were.
 */
#include "platform/gtk/spelling.hpp"

#include <enchant.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/spelling_languages.hpp"

namespace larkmoor::platform::gtk {
namespace {

struct BrokerFree {
  void operator()(EnchantBroker* broker) const { enchant_broker_free(broker); }
};

// The dictionaries enchant finds, of every provider: the ones the engine's spell checker, which is enchant,
// can load.
std::vector<std::string> installed_dictionaries() {
  // Needed only for the listing: the tags are copied into strings before the broker is freed on
  // return.
  const std::unique_ptr<EnchantBroker, BrokerFree> broker(enchant_broker_init());
  std::vector<std::string> installed;
  if (!broker) {
    return installed;
  }
  enchant_broker_list_dicts(
      broker.get(),
      +[](const char* tag, const char*, const char*, const char*, void* data) {
        auto& found = *static_cast<std::vector<std::string>*>(data);
        // Two providers may offer the same tag, say en_US; it is kept once, in the order first
        // met.
        if (tag != nullptr && std::ranges::find(found, std::string_view(tag)) == found.end()) {
          found.emplace_back(tag);
        }
      },
      &installed);
  return installed;
}

std::string listed(const std::vector<std::string>& codes) {
  std::string text;
  for (const std::string& code : codes) {
    // The separator goes before every code but the first: "de" and "fr" give "de, fr".
    text += (text.empty() ? "" : ", ") + code;
  }
  return text;
}

}  // namespace

void check_spelling_in_user_languages(WebKitWebContext* context) {
  std::vector<std::string_view> names;
  // GLib owns this null-terminated array, so it is not freed here, and the views point into it.
  for (const gchar* const* name = g_get_language_names(); *name != nullptr; ++name) {
    names.emplace_back(*name);
  }
  const std::vector<std::string> wanted = spelling_languages(names);
  if (wanted.empty()) {
    return;
  }
  const SpellingChoice choice = choose_spelling_dictionaries(wanted, installed_dictionaries());
  if (!choice.missing.empty()) {
    if (choice.dictionaries.empty()) {
      g_message("no spelling dictionary is installed, for %s or any other language: spell checking is off",
                listed(choice.missing).c_str());
    } else {
      g_message("no spelling dictionary for %s is installed: spelling is checked in %s",
                listed(choice.missing).c_str(), listed(choice.dictionaries).c_str());
    }
  }
  if (choice.dictionaries.empty()) {
    return;
  }
  // Borrows pointers from `choice`, which must stay alive and unchanged until the call below; the
  // closing null marks the list's end.
  std::vector<const gchar*> list;
  for (const std::string& dictionary : choice.dictionaries) {
    list.push_back(dictionary.c_str());
  }
  list.push_back(nullptr);
  webkit_web_context_set_spell_checking_languages(context, list.data());
  webkit_web_context_set_spell_checking_enabled(context, TRUE);
}

}  // namespace larkmoor::platform::gtk
