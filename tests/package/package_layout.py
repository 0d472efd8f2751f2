"""What the two packages must hold, shared by the package tests."""

from __future__ import annotations

import platform
import subprocess
from pathlib import Path

VERSION = "0.1.0"
APPLICATION_ID = "com.halvex.larkmoor"
ARCHIVE = f"larkmoor-{VERSION}-{platform.machine()}.tar.gz"
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256, 512)


def deb_name() -> str:
    architecture = subprocess.run(["dpkg", "--print-architecture"], capture_output=True, text=True,
                                  check=True).stdout.strip()
    return f"larkmoor_{VERSION}_{architecture}.deb"


# The languages the shell has catalogs for (po/LINGUAS).
LANGUAGES = ("es",)

# The installation directory: the shell, its bundle identity, its version and its catalogs, nothing else.
BUNDLE = {".bundle-id", ".version", "larkmoor"} | {f"locale/{language}/LC_MESSAGES/larkmoor.mo" for language in LANGUAGES}
BUNDLE_FOLDERS = {"locale"} | {f"locale/{language}{below}" for language in LANGUAGES for below in ("", "/LC_MESSAGES")}

# Every file and link of the Debian package (directories aside), as paths below its root.
DEB_FILES = (
    {f"opt/larkmoor/{name}" for name in BUNDLE}
    | {
        "usr/bin/larkmoor",
        "etc/apparmor.d/larkmoor",
        f"usr/share/applications/{APPLICATION_ID}.desktop",
        f"usr/share/metainfo/{APPLICATION_ID}.metainfo.xml",
        f"usr/share/icons/hicolor/scalable/apps/{APPLICATION_ID}.svg",
        "usr/share/man/man1/larkmoor.1.gz",
        "usr/share/doc/larkmoor/copyright",
        "usr/share/doc/larkmoor/changelog.gz",
        "usr/share/lintian/overrides/larkmoor",
    }
    | {f"usr/share/icons/hicolor/{n}x{n}/apps/{APPLICATION_ID}.png" for n in ICON_SIZES}
)


def unpack_deb(deb: Path, root: Path) -> None:
    subprocess.run(["dpkg-deb", "-x", str(deb), str(root)], check=True)
