/*
 * Turns a GIO certificate and its error flags into readable text. The helpers take over the
 * strings, dates and bytes GLib hands out and release them, so only std::string values travel on,
 * with an empty one for whatever is absent. The details function gathers these and the worded
 * reasons into one CertificateDetails for certificate_details_text to lay out.
 */
#include "platform/gtk/refused_certificate.hpp"

#include "base/translation.hpp"
#include "platform/gtk/gobject_ptr.hpp"
#include "platform/recovery_pages.hpp"

namespace larkmoor::platform::gtk {
namespace {

// Takes ownership, so it must be given only newly allocated strings, never borrowed ones. Null
// becomes empty text.
std::string text_of(gchar* owned) {
  const GCharPtr text(owned);
  return text ? text.get() : "";
}

// Transfer full: the date is released here.
std::string iso_date(GDateTime* date) {
  if (date == nullptr) {
    return {};
  }
  std::string text = text_of(g_date_time_format_iso8601(date));
  g_date_time_unref(date);
  return text;
}

// The hash is taken over the certificate's DER bytes and comes out as 64 lowercase hex digits
// without colons. g_object_get hands over a reference to the array, which is released after
// hashing.
std::string sha256_fingerprint(GTlsCertificate* certificate) {
  GByteArray* der = nullptr;
  g_object_get(certificate, "certificate", &der, nullptr);
  if (der == nullptr) {
    return {};
  }
  std::string sum = text_of(g_compute_checksum_for_data(G_CHECKSUM_SHA256, der->data, der->len));
  g_byte_array_unref(der);
  return sum;
}

}  // namespace

std::vector<std::string> certificate_problems(GTlsCertificateFlags errors) {
  struct Problem {
    GTlsCertificateFlags flag;
    const char* text;
  };
  // Several flags can be set at once: EXPIRED with BAD_IDENTITY gives two texts, the identity one
  // first, as the table's order decides.
  const Problem problems[] = {
      {G_TLS_CERTIFICATE_UNKNOWN_CA,
       tr("The certificate is not signed by an authority this computer trusts.")},
      {G_TLS_CERTIFICATE_BAD_IDENTITY, tr("The certificate is for another site.")},
      {G_TLS_CERTIFICATE_NOT_ACTIVATED, tr("The certificate is not valid yet.")},
      {G_TLS_CERTIFICATE_EXPIRED, tr("The certificate has expired.")},
      {G_TLS_CERTIFICATE_REVOKED, tr("The certificate has been revoked.")},
      {G_TLS_CERTIFICATE_INSECURE, tr("The certificate uses an algorithm that is not secure.")},
  };
  std::vector<std::string> out;
  for (const Problem& problem : problems) {
    if ((errors & problem.flag) != 0) {
      out.emplace_back(problem.text);
    }
  }
  // Covers zero and flags outside the table, such as G_TLS_CERTIFICATE_GENERIC_ERROR, so the
  // result is never empty.
  if (out.empty()) {
    out.emplace_back(tr("The certificate is not valid."));
  }
  return out;
}

std::string refused_certificate_details(std::string_view url, GTlsCertificate* certificate,
                                        GTlsCertificateFlags errors, std::string_view failure) {
  const std::string host = page_host(url);
  // Must come before the getters below, which need a certificate. Here `errors` is ignored;
  // further down `failure` is.
  if (certificate == nullptr) {
    CertificateDetails details{host, url, {}, {}, {}, {}, {}, {}};
    if (!failure.empty()) {
      details.problems.emplace_back(failure);
    }
    return certificate_details_text(details);
  }
  const std::string fingerprint = sha256_fingerprint(certificate);
  const std::string issuer = text_of(g_tls_certificate_get_issuer_name(certificate));
  const std::string subject = text_of(g_tls_certificate_get_subject_name(certificate));
  const std::string valid_from = iso_date(g_tls_certificate_get_not_valid_before(certificate));
  const std::string valid_until = iso_date(g_tls_certificate_get_not_valid_after(certificate));
  return certificate_details_text(CertificateDetails{host, url, certificate_problems(errors), fingerprint,
                                                     issuer, subject, valid_from, valid_until});
}

}  // namespace larkmoor::platform::gtk
