// Which kind of package this program was shipped in. The executable carries a packaging marker, a text of
// exactly 27 characters in a section of its own (kPackagingMarkerSection), which packaging tools overwrite
// in place: tools/installer_marker does it for the Debian package. The updater sends the kind to the update
// endpoint and installs accordingly (an app bundle is replaced in place; a deb goes through the package
// manager).
//
// A marker reads as one of the five known values "LARKMOOR_INSTALLER=" + kind, padded with '_' to 27
// characters (for example "LARKMOOR_INSTALLER=deb_____"). Anything else, including the unchanged marker of
// the build, another text or another length, means an app bundle.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace larkmoor::updater {

enum class InstallerKind { kApp, kDeb, kRpm, kAppImage, kMsi, kNsis };

inline constexpr std::size_t kPackagingMarkerSize = 27;
inline constexpr std::string_view kPackagingMarkerSection = ".larkmoor.installer";

// The kind a marker's text names.
[[nodiscard]] InstallerKind installer_kind_from_marker(std::string_view marker);

// The name used on the wire: "deb", "rpm", "appimage", "msi", "nsis" or "app".
[[nodiscard]] std::string_view installer_kind_name(InstallerKind kind);
[[nodiscard]] std::optional<InstallerKind> installer_kind_named(std::string_view name);

// The 27-character marker that names `kind`; none for kApp, which is what every other text means.
[[nodiscard]] std::optional<std::string_view> packaging_marker_for(InstallerKind kind);

// The kind this executable was shipped as, read from its own marker.
[[nodiscard]] InstallerKind current_installer_kind();

}  // namespace larkmoor::updater
