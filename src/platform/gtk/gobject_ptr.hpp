// Owning handles for GLib/GObject values inside the GTK backend. One owner each; transfers are explicit
// (release() where a GLib call takes ownership).
#pragma once

#include <glib-object.h>

#include <memory>

namespace larkmoor::platform::gtk {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Takes a reference of its own on an object it was lent (transfer none).
template <typename T>
GObjectPtr<T> retain(T* object) {
  return GObjectPtr<T>(static_cast<T*>(g_object_ref(object)));
}

struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GFree {
  void operator()(gpointer memory) const { g_free(memory); }
};
using GCharPtr = std::unique_ptr<gchar, GFree>;

struct GBytesUnref {
  void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

// The `T` that `object` keeps under `key`: made on first use, freed with the object.
template <typename T>
T& attached(gpointer object, const char* key) {
  auto* value = static_cast<T*>(g_object_get_data(G_OBJECT(object), key));
  if (value == nullptr) {
    value = std::make_unique<T>().release();
    g_object_set_data_full(
        G_OBJECT(object), key, value, +[](gpointer data) { std::unique_ptr<T>(static_cast<T*>(data)); });
  }
  return *value;
}

}  // namespace larkmoor::platform::gtk
