// The baseline of bench/startup: WebKitGTK as a naive program uses it. One window, one web view of the
// default context, one page; nothing the shell adds (policy, bridge, menus, tray, website-data folder).
//
//   bare_window [--sandbox] [--no-compositing] URL [CERTIFICATE.pem]
//
// --sandbox runs the web process in the engine's bubblewrap sandbox, as the shell does where it can.
// --no-compositing sets the engine's hardware-acceleration policy to never, as the shell does where OpenGL
// would be software.
// The certificate is trusted for the URL's host only, as the shell of a local build trusts the stand-in's,
// so that both reach the same page over the same TLS connection.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <memory>
#include <string_view>

namespace {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct UriUnref {
  void operator()(GUri* uri) const { g_uri_unref(uri); }
};
struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};

// The shell's main window has a 1280x832 page area; the same size keeps the rendered surfaces comparable.
constexpr int kWidth = 1280;
constexpr int kHeight = 832;

bool trust_certificate(const char* url, const char* pem_file) {
  GError* raw_error = nullptr;
  std::unique_ptr<GUri, UriUnref> uri(g_uri_parse(url, G_URI_FLAGS_NONE, &raw_error));
  std::unique_ptr<GError, ErrorFree> uri_error(raw_error);
  if (!uri || g_uri_get_host(uri.get()) == nullptr) {
    std::fprintf(stderr, "bare_window: %s has no host: %s\n", url, uri_error ? uri_error->message : "");
    return false;
  }
  raw_error = nullptr;
  std::unique_ptr<GTlsCertificate, GObjectUnref> certificate(
      g_tls_certificate_new_from_file(pem_file, &raw_error));
  std::unique_ptr<GError, ErrorFree> certificate_error(raw_error);
  if (!certificate) {
    std::fprintf(stderr, "bare_window: cannot load %s: %s\n", pem_file, certificate_error->message);
    return false;
  }
  webkit_web_context_allow_tls_certificate_for_host(webkit_web_context_get_default(), certificate.get(),
                                                    g_uri_get_host(uri.get()));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc > 1 && std::string_view(argv[1]) == "--sandbox") {
    webkit_web_context_set_sandbox_enabled(webkit_web_context_get_default(), TRUE);
    --argc;
    ++argv;
  }
  bool compositing = true;
  if (argc > 1 && std::string_view(argv[1]) == "--no-compositing") {
    compositing = false;
    --argc;
    ++argv;
  }
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: bare_window [--sandbox] [--no-compositing] URL [CERTIFICATE.pem]\n");
    return 2;
  }
  if (argc == 3 && !trust_certificate(argv[1], argv[2])) {
    return 1;
  }

  // The window owns the view, and GTK destroys both when the window closes.
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), kWidth, kHeight);
  GtkWidget* view = webkit_web_view_new();
  if (!compositing) {
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
