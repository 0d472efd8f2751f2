# Everything the shell knows is compiled in. These cache settings are the only knobs, and they end up in a
# generated header; nothing is read from files or the environment at run time.
#
#   local    (default) a loopback https stand-in of the product, served by tests/support
#   release  the maker's real service host; refuses to configure without it

set(LARKMOOR_PROFILE "local" CACHE STRING "Build profile: local or release")
set_property(CACHE LARKMOOR_PROFILE PROPERTY STRINGS local release)

set(LARKMOOR_SERVICE_HOST "" CACHE STRING
    "The only host the shell loads pages from, in lower case (local profile: localhost)")
set(LARKMOOR_MAIN_URL "" CACHE STRING "The product's start page (empty: https://<service host>/app)")
set(LARKMOOR_PANEL_URL "" CACHE STRING "The assistant panel page (empty: <main URL>?panel=pelto)")

if(LARKMOOR_PROFILE STREQUAL "release")
  if(LARKMOOR_SERVICE_HOST STREQUAL "" OR LARKMOOR_SERVICE_HOST MATCHES "^(localhost|127\\.[0-9.]+|\\[::1\\])$")
    message(FATAL_ERROR "The release profile needs the maker's real service host: "
                        "configure with -DLARKMOOR_SERVICE_HOST=<host>")
  endif()
  set(larkmoor_service_host "${LARKMOOR_SERVICE_HOST}")
elseif(LARKMOOR_PROFILE STREQUAL "local")
  if(LARKMOOR_SERVICE_HOST STREQUAL "")
    set(larkmoor_service_host "localhost")
  else()
    set(larkmoor_service_host "${LARKMOOR_SERVICE_HOST}")
  endif()
else()
  message(FATAL_ERROR "LARKMOOR_PROFILE must be local or release, not '${LARKMOOR_PROFILE}'")
endif()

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

# Outside origins named by the content security policy of the embedded bundle, and the updater's.
set(LARKMOOR_API_HOST "api.localhost" CACHE STRING "The maker's API host")
set(LARKMOOR_STAGING_API_HOST "api-staging.localhost" CACHE STRING "The maker's staging API host")
set(LARKMOOR_FONT_STYLESHEET_HOST "fonts.googleapis.com" CACHE STRING "Web-font stylesheet host")
set(LARKMOOR_FONT_FILE_HOST "fonts.gstatic.com" CACHE STRING "Web-font file host")
set(LARKMOOR_APP_HOSTING_DOMAIN "vercel.app" CACHE STRING "Application-hosting provider (its subdomains)")
set(LARKMOOR_OBJECT_STORAGE_DOMAIN "s3.amazonaws.com" CACHE STRING "Object-storage provider (its subdomains)")
set(LARKMOOR_SECOND_OBJECT_STORAGE_DOMAIN "r2.cloudflarestorage.com" CACHE STRING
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
endif()
