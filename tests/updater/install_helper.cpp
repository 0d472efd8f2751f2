// Installs an update and stops dead at one step, for the test that kills an installation there:
//   install_helper ARCHIVE BUNDLE APPLICATION_ID STEP
// prints "paused" when it reaches STEP (0 checked, 1 unpacked, 2 exchanged, 3 retired) and waits to be
// killed; prints the outcome when it never reaches it.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "updater/install.hpp"

int main(int argc, char** argv) {
  if (argc != 5) {
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  std::stringstream archive;
  archive << file.rdbuf();
  const int pause_at = std::stoi(argv[4]);
  const larkmoor::updater::InstallRequest request{argv[2],
                                                  argv[3],
                                                  [pause_at](larkmoor::updater::InstallStep step) {
                                                    if (static_cast<int>(step) == pause_at) {
                                                      std::puts("paused");
                                                      std::fflush(stdout);
                                                      while (true) {
                                                        pause();
                                                      }
                                                    }
                                                  },
                                                  {}};
  const auto installed = larkmoor::updater::install_update(archive.str(), request);
  std::puts(installed ? "installed" : installed.error().c_str());
  return installed ? 0 : 1;
}
