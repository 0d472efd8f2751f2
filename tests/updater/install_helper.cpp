// Installs an update and stops dead at one step, for the test that kills an installation there:
//   install_helper ARCHIVE BUNDLE APPLICATION_ID STEP [TEMPORARY_DIRECTORY]
// prints "paused" when it reaches STEP (0 checked, 1 unpacked, 2 exchanged, 3 retired) and waits to be
// killed; prints the outcome when it never reaches it. Where it may not write beside BUNDLE, it unpacks into
// the temporary directory for the administrator, whose stand-in here refuses. With TEMPORARY_DIRECTORY it
// uses that one, and as root acts as nobody (who may not write where the tests' scratch folders are).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "updater/install.hpp"

int main(int argc, char** argv) {
  if (argc != 5 && argc != 6) {
    return 2;
  }
  // Only an effective user changed here: one changed before the start would hide TMPDIR from the library.
  if (argc == 6 && (setenv("TMPDIR", argv[5], 1) != 0 || (geteuid() == 0 && seteuid(65534) != 0))) {
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  std::stringstream archive;
  archive << file.rdbuf();
  const int pause_at = std::stoi(argv[4]);
  const larkmoor::updater::InstallRequest request{argv[2], argv[3],
                                                  [pause_at](larkmoor::updater::InstallStep step) {
                                                    if (static_cast<int>(step) == pause_at) {
                                                      std::puts("paused");
                                                      std::fflush(stdout);
                                                      while (true) {
                                                        pause();
                                                      }
                                                    }
                                                  },
                                                  [](const std::vector<std::string>&) { return false; }};
  const auto installed = larkmoor::updater::install_update(archive.str(), request);
  std::puts(installed ? "installed" : installed.error().c_str());
  return installed ? 0 : 1;
}
