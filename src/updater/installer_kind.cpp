#include "updater/installer_kind.hpp"

#include <algorithm>
#include <array>
#include <cstring>

namespace larkmoor::updater {
namespace {

// The marker of an unpackaged build. Volatile, so that the compiler reads it from the executable at run
// time instead of folding in the text it was built with; its own section, so that tools find it by name.
[[gnu::used,
  gnu::section(".larkmoor.installer")]] const volatile char packaging_marker[kPackagingMarkerSize + 1] =
    "LARKMOOR_INSTALLER=________";

struct KnownKind {
  InstallerKind kind;
  std::string_view name;
  std::string_view marker;
};

constexpr std::array<KnownKind, 5> kKnownKinds = {{
    {InstallerKind::kDeb, "deb", "LARKMOOR_INSTALLER=deb_____"},
    {InstallerKind::kRpm, "rpm", "LARKMOOR_INSTALLER=rpm_____"},
    {InstallerKind::kAppImage, "appimage", "LARKMOOR_INSTALLER=appimage"},
    {InstallerKind::kMsi, "msi", "LARKMOOR_INSTALLER=msi_____"},
    {InstallerKind::kNsis, "nsis", "LARKMOOR_INSTALLER=nsis____"},
}};
static_assert(std::ranges::all_of(kKnownKinds, [](const KnownKind& known) {
  return known.marker.size() == kPackagingMarkerSize;
}));

const KnownKind* find(InstallerKind kind) {
  const auto* found = std::ranges::find(kKnownKinds, kind, &KnownKind::kind);
  return found == kKnownKinds.end() ? nullptr : found;
}

}  // namespace

InstallerKind installer_kind_from_marker(std::string_view marker) {
  const auto* found = std::ranges::find(kKnownKinds, marker, &KnownKind::marker);
  return found == kKnownKinds.end() ? InstallerKind::kApp : found->kind;
}

std::string_view installer_kind_name(InstallerKind kind) {
  const KnownKind* known = find(kind);
  return known == nullptr ? "app" : known->name;
}

std::optional<InstallerKind> installer_kind_named(std::string_view name) {
  if (name == "app") {
    return InstallerKind::kApp;
  }
  const auto* found = std::ranges::find(kKnownKinds, name, &KnownKind::name);
  return found == kKnownKinds.end() ? std::nullopt : std::optional(found->kind);
}

std::optional<std::string_view> packaging_marker_for(InstallerKind kind) {
  const KnownKind* known = find(kind);
  return known == nullptr ? std::nullopt : std::optional(known->marker);
}

InstallerKind current_installer_kind() {
  std::array<char, kPackagingMarkerSize> text{};
  std::ranges::copy(packaging_marker, packaging_marker + kPackagingMarkerSize, text.begin());
  // A tool that wrote a shorter text ended it with NUL: that is a marker of another length.
  return installer_kind_from_marker(std::string_view(text.data(), ::strnlen(text.data(), text.size())));
}

}  // namespace larkmoor::updater
