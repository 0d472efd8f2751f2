#include "base/fatal.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace larkmoor {

void exit_fatally(std::string_view message, int status) {
  std::string line = "larkmoor: ";
  line.append(message);
  line.push_back('\n');
  // One write, so the line cannot interleave with output of other threads.
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  std::_Exit(status);
}

}  // namespace larkmoor
