// What the shell tells of a certificate the engine refused: its reasons in words, and the details the
// not-private page copies for whoever runs the service (host, address, reasons, the certificate's SHA-256
// fingerprint, issuer, subject and validity).
#pragma once

#include <gio/gio.h>

#include <string>
#include <string_view>
#include <vector>

namespace larkmoor::platform::gtk {

// One text for each of the engine's reasons, in its order; one general text when it gave none it names.
[[nodiscard]] std::vector<std::string> certificate_problems(GTlsCertificateFlags errors);

// The text "Copy details" puts on the clipboard for `url`. Without a certificate (a handshake that failed
// before one was judged) `failure` is the one reason given.
[[nodiscard]] std::string refused_certificate_details(std::string_view url, GTlsCertificate* certificate,
                                                      GTlsCertificateFlags errors, std::string_view failure);

}  // namespace larkmoor::platform::gtk
