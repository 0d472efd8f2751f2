#include "platform/gtk/sandbox_notice.hpp"

#include "base/translation.hpp"

namespace larkmoor::platform::gtk {

GtkWidget* sandbox_notice(const SandboxProblem& problem, const std::string& application_name) {
  GtkWidget* bar = gtk_info_bar_new();
  GtkInfoBar* info = GTK_INFO_BAR(bar);
  gtk_info_bar_set_message_type(info, GTK_MESSAGE_WARNING);
  gtk_info_bar_set_show_close_button(info, TRUE);
  // Plain text: the reason may carry a path or bwrap's own words, which are no markup.
  const std::string text = fill(
      tr(
          // TRANSLATORS: {reason} says what failed ("bwrap does not start: ..."), {fix} is an instruction
          // to the user ("install bubblewrap"), {product} is the application's name.
          "Web pages run without the engine's sandbox: {reason}. To have it, {fix}, then start {product} "
          "again."),
      {{"reason", problem.reason}, {"fix", problem.fix}, {"product", application_name}});
  GtkWidget* label = gtk_label_new(text.c_str());
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_xalign(GTK_LABEL(label), 0.0F);
  gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(info)), label);
  g_signal_connect(bar, "response", G_CALLBACK(+[](GtkInfoBar* closed, gint, gpointer) {
                     gtk_widget_destroy(GTK_WIDGET(closed));
                   }),
                   nullptr);
  gtk_widget_show_all(bar);
  return bar;
}

}  // namespace larkmoor::platform::gtk
