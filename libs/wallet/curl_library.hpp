// libcurl, loaded on the first outgoing request instead of at start-up. It
// pulls in some thirty further libraries (TLS, Kerberos, LDAP, SSH, ...); the
// modes that never make an outgoing request, the agent bridge above all, start
// without paying for them.
#pragma once

#include <curl/curl.h>

namespace vorn_wallet {

struct CurlLibrary {
  decltype(&::curl_easy_init) easy_init;
  decltype(&::curl_easy_cleanup) easy_cleanup;
  decltype(&::curl_easy_setopt) easy_setopt;
  decltype(&::curl_easy_perform) easy_perform;
  decltype(&::curl_easy_getinfo) easy_getinfo;
  decltype(&::curl_easy_strerror) easy_strerror;
  decltype(&::curl_slist_append) slist_append;
  decltype(&::curl_slist_free_all) slist_free_all;
};

// The loaded and globally initialised library, or nullptr when it cannot be
// loaded. Loading happens once per process; later calls return the same table.
const CurlLibrary* curl_library();

}  // namespace vorn_wallet
