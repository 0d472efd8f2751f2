#include "shell/run.hpp"

int main() { return larkmoor::run(); }
