/*
 * Builds a two-button message dialog and turns whatever ends it into one PromptAnswer. The
 * callback moves into a heap-allocated Asking that both signal handlers share. "response" delivers
 * the chosen answer and destroys the dialog; "destroy" delivers kDismissed if nothing was answered
 * yet, then frees the Asking.
 */
#include "platform/gtk/user_prompt.hpp"

#include <memory>
#include <string>
#include <utility>

namespace larkmoor::platform::gtk {
namespace {

// The first letter becomes the button's mnemonic (Alt+letter); underscores of the label stay literal.
std::string with_mnemonic(const std::string& label) {
  // For example, "Allow_all" becomes "_Allow__all".
  std::string text = "_";
  for (const char c : label) {
    text += c;
    if (c == '_') {
      text += '_';
    }
  }
  return text;
}

struct Asking {
  std::function<void(PromptAnswer)> answered;

  void answer(PromptAnswer answer) {
    // Emptied before it runs, so that the later kDismissed from "destroy", or a call made from
    // inside the callback, finds nothing to invoke. The explicit nullptr is needed because a
    // moved-from std::function is left in an unspecified state.
    if (answered) {
      auto once = std::move(answered);
      answered = nullptr;
      once(answer);
    }
  }
};

}  // namespace

GtkWidget* ask_in_dialog(GtkWindow* parent, const UserPrompt& prompt,
                         std::function<void(PromptAnswer)> answered) {
  // The "%s" keeps percent signs in the message from being read as format directives.
  GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_QUESTION,
                                             GTK_BUTTONS_NONE, "%s", prompt.message.c_str());
  if (!prompt.detail.empty()) {
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", prompt.detail.c_str());
  }
  gtk_window_set_title(GTK_WINDOW(dialog), prompt.title.c_str());
  gtk_dialog_add_button(GTK_DIALOG(dialog), with_mnemonic(prompt.deny_label).c_str(), GTK_RESPONSE_REJECT);
  gtk_dialog_add_button(GTK_DIALOG(dialog), with_mnemonic(prompt.allow_label).c_str(), GTK_RESPONSE_ACCEPT);
  // Enter and a hasty click on the focused button refuse: allowing takes a deliberate choice.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_REJECT);

  // Ownership passes to the "destroy" handler, which takes the pointer back into a unique_ptr.
  auto* asking = std::make_unique<Asking>(Asking{std::move(answered)}).release();
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* self, gint response, gpointer data) {
                     static_cast<Asking*>(data)->answer(response == GTK_RESPONSE_ACCEPT ? PromptAnswer::kAllow
                                                        : response == GTK_RESPONSE_REJECT
                                                            ? PromptAnswer::kDeny
                                                            : PromptAnswer::kDismissed);
                     // Runs the "destroy" handler, which frees `data`, so nothing may use it after
                     // this call.
                     gtk_widget_destroy(GTK_WIDGET(self));
                   }),
                   asking);
  // Whatever ends the dialog (its window closing, the application quitting) ends the question.
  g_signal_connect(dialog, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     const std::unique_ptr<Asking> done(static_cast<Asking*>(data));
                     done->answer(PromptAnswer::kDismissed);
                   }),
                   asking);
  gtk_window_present(GTK_WINDOW(dialog));
  return dialog;
}

}  // namespace larkmoor::platform::gtk
