// Whether the engine composites pages on the GPU. Its default is to composite them with OpenGL; where no GPU
// driver can take that (no render node, as in virtual machines, containers and under Xvfb), Mesa does it in
// software (llvmpipe), which maps LLVM and a software rasteriser into the UI and web processes (about 108 MiB
// measured) for no gain over the engine's non-composited drawing. There the shell turns it off.
#pragma once

#include <webkit2/webkit2.h>

namespace larkmoor::platform::gtk {

// True when OpenGL here would be software: no DRM render node (/dev/dri/renderD*) this user can open for
// reading and writing, or LIBGL_ALWAYS_SOFTWARE asks for software rendering. A few system calls.
[[nodiscard]] bool gl_renders_in_software();

// The engine's hardware-acceleration policy for a new web view: never where `software_gl`, else the engine's
// default, untouched.
void choose_compositing(WebKitSettings* settings, bool software_gl);

}  // namespace larkmoor::platform::gtk
