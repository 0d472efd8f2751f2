#include "platform/gtk/history_keys.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/gtk/engine_scripts.hpp"
#include "platform/gtk/gobject_ptr.hpp"

namespace larkmoor::platform::gtk {
namespace {

constexpr const char* kWorld = "larkmoor-history-keys";
constexpr const char* kHandler = "larkmoorHistoryKeys";
constexpr const char* kStateKey = "larkmoor-history-keys";

enum class Step { kBack, kForward };
enum class Press { kBackKey, kForwardKey, kButton };

// The X server's numbers for the buttons a mouse has for back and forward (GDK passes them on).
constexpr guint kBackButton = 8;
constexpr guint kForwardButton = 9;

// A held key repeats while the page's answers are under way; past this many unanswered presses of one key the
// user waits for none of them any more.
constexpr unsigned kMaxUnanswered = 16;

// The presses the view received that the page has not yet answered for.
struct Unanswered {
  unsigned back_keys = 0;
  unsigned forward_keys = 0;
  // The page cannot tell the two buttons apart: its answer goes with the last one pressed.
  std::optional<Step> button;
};

// What the script posts: the press, and whether the page kept it.
struct Answer {
  Press press;
  bool kept;
};

constexpr std::array<std::pair<std::string_view, Answer>, 6> kAnswers{{
    {"back:left", {Press::kBackKey, false}},
    {"back:kept", {Press::kBackKey, true}},
    {"forward:left", {Press::kForwardKey, false}},
    {"forward:kept", {Press::kForwardKey, true}},
    {"button:left", {Press::kButton, false}},
    {"button:kept", {Press::kButton, true}},
}};

std::optional<Answer> parse_answer(std::string_view text) {
  const auto* found =
      std::ranges::find_if(kAnswers, [text](const auto& entry) { return entry.first == text; });
  return found == kAnswers.end() ? std::nullopt : std::optional<Answer>(found->second);
}

Unanswered& state_of(WebKitWebView* view) {
  return attached<Unanswered>(view, kStateKey);
}

std::optional<Step> key_step(const GdkEventKey* event) {
  const auto mask = static_cast<guint>(gtk_accelerator_get_default_mod_mask());
  if ((event->state & mask) != static_cast<guint>(GDK_MOD1_MASK)) {
    return std::nullopt;
  }
  switch (event->keyval) {
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
      return Step::kBack;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right:
      return Step::kForward;
    default:
      return std::nullopt;
  }
}

std::optional<Step> button_step(const GdkEventButton* event) {
  if (event->type != GDK_BUTTON_PRESS) {
    return std::nullopt;
  }
  switch (event->button) {
    case kBackButton:
      return Step::kBack;
    case kForwardButton:
      return Step::kForward;
    default:
      return std::nullopt;
  }
}

// The step of the oldest unanswered press of that kind, which the answer settles; none when the view received
// no such press.
std::optional<Step> settle(Unanswered& unanswered, Press press) {
  switch (press) {
    case Press::kBackKey:
      if (unanswered.back_keys == 0) {
        return std::nullopt;
      }
      --unanswered.back_keys;
      return Step::kBack;
    case Press::kForwardKey:
      if (unanswered.forward_keys == 0) {
        return std::nullopt;
      }
      --unanswered.forward_keys;
      return Step::kForward;
    case Press::kButton:
      return std::exchange(unanswered.button, std::nullopt);
  }
  return std::nullopt;
}

void take(WebKitWebView* view, Step step) {
  if (step == Step::kBack && webkit_web_view_can_go_back(view)) {
    webkit_web_view_go_back(view);
  } else if (step == Step::kForward && webkit_web_view_can_go_forward(view)) {
    webkit_web_view_go_forward(view);
  }
}

gboolean on_key_press(GtkWidget* widget, GdkEventKey* event, gpointer) {
  const auto step = key_step(event);
  if (step) {
    Unanswered& unanswered = state_of(WEBKIT_WEB_VIEW(widget));
    unsigned& count = *step == Step::kBack ? unanswered.back_keys : unanswered.forward_keys;
    count = std::min(count + 1, kMaxUnanswered);
  }
  return GDK_EVENT_PROPAGATE;  // to the page, which answers through the script
}

gboolean on_button_press(GtkWidget* widget, GdkEventButton* event, gpointer) {
  if (const auto step = button_step(event)) {
    state_of(WEBKIT_WEB_VIEW(widget)).button = step;
  }
  return GDK_EVENT_PROPAGATE;
}

// Every frame posts here, and what it posts is no more than one of the fixed answers: only a press the view
// received is settled by it.
void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) {
    return;
  }
  const GCharPtr text(jsc_value_to_string(value));
  const auto answer = parse_answer(text ? text.get() : "");
  if (!answer) {
    return;
  }
  auto* view = WEBKIT_WEB_VIEW(data);
  const auto step = settle(state_of(view), answer->press);
  if (step && !answer->kept) {
    take(view, *step);
  }
}

}  // namespace

void navigate_history_on_keys_and_buttons(WebKitWebView* view) {
  (void)state_of(view);
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
  const std::string source(engine_scripts::history_verdicts);
  WebKitUserScript* script =
      webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kWorld, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
  const std::string signal = std::string("script-message-received::") + kHandler;
  g_signal_connect_object(manager, signal.c_str(), G_CALLBACK(on_message), view, G_CONNECT_DEFAULT);
  webkit_user_content_manager_register_script_message_handler_in_world(manager, kHandler, kWorld);

  g_signal_connect(view, "key-press-event", G_CALLBACK(on_key_press), nullptr);
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_button_press), nullptr);
  g_signal_connect(view, "load-changed",
                   G_CALLBACK(+[](WebKitWebView* changed, WebKitLoadEvent event, gpointer) {
                     if (event == WEBKIT_LOAD_COMMITTED) {
                       state_of(changed) = Unanswered{};
                     }
                   }),
                   nullptr);
}

}  // namespace larkmoor::platform::gtk
