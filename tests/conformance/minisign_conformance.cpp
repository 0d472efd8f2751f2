// Runs the minisign verification cases against the updater's signature check.
//
// The cases are cases.json in the folder named by the environment variable LARKMOOR_MINISIGN_CASES, or else
// in the folder given as the one argument (the test passes tests/data/minisign). Each case names a public-key
// setting, a signature setting (both base64 of whole minisign files), a data file in the same folder and the
// outcome ("ok" or the exact error text). Prints each failing case and ends with "N passed, N failed"; exits
// non-zero on a failure or when no case ran.

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>

#include "updater/minisign.hpp"

namespace {

std::optional<std::string> read_file(const std::string& path) {
  std::ifstream stream(path, std::ios::binary);
  if (!stream) {
    return std::nullopt;
  }
  std::ostringstream contents;
  contents << stream.rdbuf();
  return std::move(contents).str();
}

// The outcome of one case: "ok", or the error text.
std::string outcome(const std::string& folder, const nlohmann::json& test) {
  const auto data = read_file(folder + "/" + test.at("file").get<std::string>());
  if (!data) {
    return "(data file missing)";
  }
  const auto verified = larkmoor::updater::verify_minisign(*data, test.at("pubkey").get<std::string>(),
                                                           test.at("signature").get<std::string>());
  return verified ? "ok" : verified.error();
}

}  // namespace

int main(int argc, char** argv) {
  const char* chosen = std::getenv("LARKMOOR_MINISIGN_CASES");
  if (chosen == nullptr && argc != 2) {
    std::cerr << "usage: minisign_conformance CASES_FOLDER (or LARKMOOR_MINISIGN_CASES=folder)\n";
    return 2;
  }
  const std::string folder = chosen != nullptr ? chosen : argv[1];
  const auto text = read_file(folder + "/cases.json");
  const nlohmann::json cases = text ? nlohmann::json::parse(*text, nullptr, false) : nlohmann::json();
  if (!cases.is_array()) {
    std::cerr << "minisign_conformance: no array of cases in " << folder << "/cases.json\n";
    return 2;
  }
  int passed = 0;
  int failed = 0;
  for (const nlohmann::json& test : cases) {
    const std::string expected = test.value("expect", "");
    std::string got;
    try {
      got = outcome(folder, test);
    } catch (const nlohmann::json::exception& error) {
      got = std::string("(malformed case: ") + error.what() + ")";
    }
    if (got == expected) {
      ++passed;
    } else {
      ++failed;
      std::cout << "FAIL " << test.value("name", "?") << ": expected \"" << expected << "\", got \"" << got
                << "\"\n";
    }
  }
  std::cout << passed << " passed, " << failed << " failed\n";
  return failed == 0 && passed > 0 ? 0 : 1;
}
