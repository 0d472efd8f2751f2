/*
 * Passes the command line to run() and exits with its result.
 */
#include <span>

#include "shell/run.hpp"

int main(int argc, char** argv) {
  return larkmoor::run(std::span<char*>(argv, static_cast<std::size_t>(argc)));
}
