// The failure value of the URL parser and of the host parser.
//
// The WHATWG URL Standard distinguishes three kinds of "wrong", and this library keeps them apart:
//   - failure: the algorithm returns failure; we return std::unexpected(ParseError{...});
//   - validation errors: the Standard only reports them and parsing goes on; we do not report them;
//   - broken invariants: programming errors inside this library; they are assert()ed.
#pragma once

#include <string>

namespace larkmoor::url {

struct ParseError {
  // Short English text naming the cause, e.g. "invalid port", "missing scheme", "invalid IPv6 address",
  // "invalid domain". Meant for people (logs, error messages), not for program logic.
  std::string description;
};

}  // namespace larkmoor::url
