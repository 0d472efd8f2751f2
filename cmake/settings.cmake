# Everything the shell knows is compiled in. These cache settings are the only knobs, and they end up in a
# generated header; nothing is read from files or the environment at run time.
#
#   local    (default) a loopback https stand-in of the product, served by tests/support
#   release  the maker's real hosts; refuses to configure while any host setting is a placeholder

set(LARKMOOR_PROFILE "local" CACHE STRING "Build profile: local or release")
set_property(CACHE LARKMOOR_PROFILE PROPERTY STRINGS local release)

set(LARKMOOR_MAIN_URL "" CACHE STRING "The product's start page (empty: https://<service host>/app)")
set(LARKMOOR_PANEL_URL "" CACHE STRING "The assistant panel page (empty: <main URL>?panel=pelto)")

if(NOT LARKMOOR_PROFILE MATCHES "^(local|release)$")
  message(FATAL_ERROR "LARKMOOR_PROFILE must be local or release, not '${LARKMOOR_PROFILE}'")
endif()

# A host that cannot be the maker's: nothing given, or a loopback or .localhost name (the local profile's
# stand-ins). Release builds refuse every one of these; the message names the setting to give.
function(larkmoor_is_placeholder_host host out)
  if(host STREQUAL "" OR host MATCHES "(^|\\.)localhost$" OR host MATCHES "^127\\.[0-9.]+$"
     OR host MATCHES "^\\[::1\\]$" OR host MATCHES "^[0.]+$")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# larkmoor_host_setting(NAME LOCAL_DEFAULT DOC): the cache setting NAME and its resolved value in the
# variable of the same name in lower case. A local build falls back to LOCAL_DEFAULT; a release build
# needs a real, lower-case host name.
function(larkmoor_host_setting name local_default doc)
  set(${name} "" CACHE STRING "${doc} (local profile default: ${local_default})")
  string(TOLOWER "${name}" resolved)
  set(value "${${name}}")
  if(LARKMOOR_PROFILE STREQUAL "release")
    larkmoor_is_placeholder_host("${value}" placeholder)
    if(placeholder)
      message(FATAL_ERROR "The release profile needs the maker's real value for ${name} (${doc}); "
                          "configure with -D${name}=<host>")
    endif()
    if(NOT value MATCHES "^[a-z0-9]([a-z0-9.-]*[a-z0-9])?$")
      message(FATAL_ERROR "${name} must be a lower-case host name, not '${value}'")
    endif()
  elseif(value STREQUAL "")
    set(value "${local_default}")
  endif()
  set(${resolved} "${value}" PARENT_SCOPE)
endfunction()

larkmoor_host_setting(LARKMOOR_SERVICE_HOST localhost "The only host the shell loads pages from")

if(LARKMOOR_MAIN_URL STREQUAL "")
  set(larkmoor_main_url "https://${larkmoor_service_host}/app")
else()
  set(larkmoor_main_url "${LARKMOOR_MAIN_URL}")
endif()
if(LARKMOOR_PANEL_URL STREQUAL "")
  set(larkmoor_panel_url "${larkmoor_main_url}?panel=pelto")
else()
  set(larkmoor_panel_url "${LARKMOOR_PANEL_URL}")
endif()

message(STATUS "Larkmoor profile ${LARKMOOR_PROFILE}: service host ${larkmoor_service_host}, "
               "main ${larkmoor_main_url}, panel ${larkmoor_panel_url}")

# Outside origins named by the content security policy of the embedded bundle. The local defaults are
# stand-ins (loopback names) or public services a page of the bundle may use; a release names each one.
larkmoor_host_setting(LARKMOOR_API_HOST api.localhost "The maker's API host")
larkmoor_host_setting(LARKMOOR_STAGING_API_HOST api-staging.localhost "The maker's staging API host")
larkmoor_host_setting(LARKMOOR_FONT_STYLESHEET_HOST fonts.googleapis.com "Web-font stylesheet host")
larkmoor_host_setting(LARKMOOR_FONT_FILE_HOST fonts.gstatic.com "Web-font file host")
larkmoor_host_setting(LARKMOOR_APP_HOSTING_DOMAIN vercel.app "Application-hosting provider (its subdomains)")
larkmoor_host_setting(LARKMOOR_OBJECT_STORAGE_DOMAIN s3.amazonaws.com "Object-storage provider (its subdomains)")
larkmoor_host_setting(LARKMOOR_SECOND_OBJECT_STORAGE_DOMAIN r2.cloudflarestorage.com
                      "Second object-storage provider (its subdomains)")
set(LARKMOOR_UPDATER_ENDPOINT "" CACHE STRING
    "Update endpoint template (empty: https://<service host>/desktop/updates/{{target}}/{{current_version}})")
set(LARKMOOR_UPDATER_PUBKEY "placeholder: replace with the maker's minisign public key" CACHE STRING
    "The updater's minisign public key (the default is a placeholder, not a key)")
set(LARKMOOR_DEV_TRUSTED_CERT "" CACHE FILEPATH
    "PEM certificate trusted for the service host in local builds (empty: the stand-in's, made at configure time)")

if(LARKMOOR_UPDATER_ENDPOINT STREQUAL "")
  set(larkmoor_updater_endpoint "https://${larkmoor_service_host}/desktop/updates/{{target}}/{{current_version}}")
else()
  set(larkmoor_updater_endpoint "${LARKMOOR_UPDATER_ENDPOINT}")
  if(LARKMOOR_PROFILE STREQUAL "release")
    set(placeholder TRUE)
    if(LARKMOOR_UPDATER_ENDPOINT MATCHES "^https://([^/:?#]+)")
      larkmoor_is_placeholder_host("${CMAKE_MATCH_1}" placeholder)
    endif()
    if(placeholder)
      message(FATAL_ERROR "The release profile needs an https update endpoint on the maker's host in "
                          "LARKMOOR_UPDATER_ENDPOINT, not '${LARKMOOR_UPDATER_ENDPOINT}'")
    endif()
  endif()
endif()

set(LARKMOOR_PACKAGE_MAINTAINER "Halvex <desktop@halvex.invalid>" CACHE STRING
    "Maintainer named in the Debian package (scripts/package)")

# The maker's apt repository, which the Debian package names as a source of its own (with its public keyring)
# so that the package manager updates it: both or neither. Read by scripts/package only.
set(LARKMOOR_APT_REPOSITORY "" CACHE STRING
    "URL of the maker's apt repository, made by scripts/release (empty: the package names no source)")
set(LARKMOOR_APT_KEYRING "" CACHE FILEPATH
    "The repository's public OpenPGP keyring (larkmoor-archive-keyring.pgp from scripts/release)")
if(NOT LARKMOOR_APT_REPOSITORY STREQUAL "" OR NOT LARKMOOR_APT_KEYRING STREQUAL "")
  if(NOT LARKMOOR_APT_REPOSITORY MATCHES "^https?://[^ ]+$")
    message(FATAL_ERROR "LARKMOOR_APT_REPOSITORY must be the http(s) URL of the apt repository when "
                        "LARKMOOR_APT_KEYRING is given, not '${LARKMOOR_APT_REPOSITORY}'")
  endif()
  if(NOT IS_ABSOLUTE "${LARKMOOR_APT_KEYRING}" OR NOT EXISTS "${LARKMOOR_APT_KEYRING}")
    message(FATAL_ERROR "LARKMOOR_APT_KEYRING must name the repository's keyring file when "
                        "LARKMOOR_APT_REPOSITORY is given, not '${LARKMOOR_APT_KEYRING}'")
  endif()
endif()
