/*
 * Checks how a fixed-width packaging marker maps to an installer kind, and how kinds map to their
 * names and back. Reading a marker does not fail: text that is not exactly a known marker means an
 * app bundle. For the other kinds, packaging_marker_for and installer_kind_from_marker undo each
 * other.
 */
#include "updater/installer_kind.hpp"

#include <gtest/gtest.h>

#include <string>

namespace larkmoor::updater {
namespace {

TEST(InstallerKind, KnownMarkersNameTheirKindsAndEverythingElseIsAnAppBundle) {
  // A known marker is the 19 characters of "LARKMOOR_INSTALLER=" and a kind padded with
  // underscores to 8, so 27 in all. The last case passes its length because construction from a
  // plain literal would stop at the embedded null.
  const struct {
    std::string marker;
    InstallerKind kind;
  } cases[] = {
      {"LARKMOOR_INSTALLER=deb_____", InstallerKind::kDeb},
      {"LARKMOOR_INSTALLER=rpm_____", InstallerKind::kRpm},
      {"LARKMOOR_INSTALLER=appimage", InstallerKind::kAppImage},
      {"LARKMOOR_INSTALLER=msi_____", InstallerKind::kMsi},
      {"LARKMOOR_INSTALLER=nsis____", InstallerKind::kNsis},
      // The unchanged marker of the build.
      {"LARKMOOR_INSTALLER=________", InstallerKind::kApp},
      // Another content of the right length.
      {"LARKMOOR_INSTALLER=DEB_____", InstallerKind::kApp},
      {"LARKMOOR_INSTALLER=app_____", InstallerKind::kApp},
      {"larkmoor_installer=deb_____", InstallerKind::kApp},
      // Another length: a known kind without its padding, or with more of it.
      {"LARKMOOR_INSTALLER=deb", InstallerKind::kApp},
      {"LARKMOOR_INSTALLER=deb______", InstallerKind::kApp},
      {"deb", InstallerKind::kApp},
      {"", InstallerKind::kApp},
      {std::string("LARKMOOR_INSTALLER=deb\0____", 27), InstallerKind::kApp},
  };
  for (const auto& [marker, kind] : cases) {
    EXPECT_EQ(installer_kind_from_marker(marker), kind) << marker;
  }
}

TEST(InstallerKind, NamesOnTheWireRoundTrip) {
  const struct {
    InstallerKind kind;
    std::string_view name;
  } cases[] = {{InstallerKind::kApp, "app"}, {InstallerKind::kDeb, "deb"},
               {InstallerKind::kRpm, "rpm"}, {InstallerKind::kAppImage, "appimage"},
               {InstallerKind::kMsi, "msi"}, {InstallerKind::kNsis, "nsis"}};
  for (const auto& [kind, name] : cases) {
    EXPECT_EQ(installer_kind_name(kind), name);
    EXPECT_EQ(installer_kind_named(name), kind);
    const auto marker = packaging_marker_for(kind);
    // An app bundle is what an unmarked program reads as, so it is the one kind without a marker.
    if (kind == InstallerKind::kApp) {
      EXPECT_FALSE(marker.has_value());
    } else {
      ASSERT_TRUE(marker.has_value()) << name;
      EXPECT_EQ(marker->size(), kPackagingMarkerSize);
      EXPECT_EQ(installer_kind_from_marker(*marker), kind);
    }
  }
  // An unknown name gives no value, unlike an unknown marker, which falls back to kApp.
  EXPECT_FALSE(installer_kind_named("dmg").has_value());
  EXPECT_FALSE(installer_kind_named("DEB").has_value());
}

TEST(InstallerKind, AnUnpackagedExecutableIsAnAppBundle) {
  // The test program has not been through a packager, so it takes the fallback.
  EXPECT_EQ(current_installer_kind(), InstallerKind::kApp);
}

}  // namespace
}  // namespace larkmoor::updater
