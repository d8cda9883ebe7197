# Third-party libraries, found once for the whole tree (Debian 12 packages).
#
# Every mode starts through the dynamic loader, and on small machines loading shared libraries is
# most of a short-lived process's life (`vorn link` is spawned by agents for each session). So the
# C++ libraries are compiled in (header-only forms), the C libraries that have a static archive
# are linked from it, and only libsodium (whose archive carries its own Argon2 under libargon2's
# global names), libc and libm stay shared. libcurl and libqrencode are loaded when first used.
# The cost: a security update of these packages (OpenSSL above all) reaches vorn when it is rebuilt.

# vorn_static_package(NAME MODULE): PkgConfig::NAME, the pkg-config MODULE linked from its static
# archive together with the libraries the archive itself needs.
function(vorn_static_package name module)
  pkg_check_modules(${name} REQUIRED ${module})
  set(archive_name ${${name}_LIBRARIES})
  list(GET archive_name 0 archive_name)
  find_library(${name}_ARCHIVE NAMES lib${archive_name}.a HINTS ${${name}_LIBRARY_DIRS} REQUIRED NO_CACHE)
  set(needs ${${name}_STATIC_LIBRARIES})
  list(REMOVE_ITEM needs ${archive_name})
  list(TRANSFORM needs REPLACE "^z$" ZLIB::ZLIB)
  add_library(PkgConfig::${name} STATIC IMPORTED GLOBAL)
  set_target_properties(PkgConfig::${name} PROPERTIES
    IMPORTED_LOCATION ${${name}_ARCHIVE}
    INTERFACE_INCLUDE_DIRECTORIES "${${name}_INCLUDE_DIRS}"
    INTERFACE_LINK_LIBRARIES "${needs};Threads::Threads")
endfunction()

# Build trees configured before the archives were chosen hold the shared objects in their cache.
foreach(var OPENSSL_SSL_LIBRARY OPENSSL_CRYPTO_LIBRARY ZLIB_LIBRARY_RELEASE)
  if(DEFINED CACHE{${var}} AND NOT "$CACHE{${var}}" MATCHES "\\.a$")
    unset(${var} CACHE)
  endif()
endforeach()
set(OPENSSL_USE_STATIC_LIBS TRUE)
find_package(OpenSSL 3 REQUIRED)
set(ZLIB_USE_STATIC_LIBS TRUE)
find_package(ZLIB REQUIRED)

vorn_static_package(ARGON2 libargon2)
vorn_static_package(SQLITE3 sqlite3)
vorn_static_package(UTF8PROC libutf8proc)
vorn_static_package(ZSTD libzstd)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET GLOBAL libsodium)
# Only the headers: the library is loaded on first use (libs/wallet/curl_library.cpp).
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET GLOBAL libcurl)
pkg_check_modules(QRENCODE REQUIRED IMPORTED_TARGET GLOBAL libqrencode)

find_package(nlohmann_json 3 REQUIRED)
find_package(Boost 1.81 REQUIRED CONFIG)

# fmt, spdlog and toml++ in their header-only forms, under the names their packages use, so that
# no target can link the shared libraries by accident.
pkg_check_modules(FMT REQUIRED fmt>=9)
pkg_check_modules(SPDLOG REQUIRED spdlog>=1.10)
pkg_check_modules(TOMLPP REQUIRED tomlplusplus>=3)
add_library(fmt::fmt INTERFACE IMPORTED GLOBAL)
set_target_properties(fmt::fmt PROPERTIES
  INTERFACE_COMPILE_DEFINITIONS "FMT_HEADER_ONLY=1"
  INTERFACE_INCLUDE_DIRECTORIES "${FMT_INCLUDE_DIRS}")
add_library(spdlog::spdlog INTERFACE IMPORTED GLOBAL)
set_target_properties(spdlog::spdlog PROPERTIES
  INTERFACE_COMPILE_DEFINITIONS "SPDLOG_FMT_EXTERNAL"
  INTERFACE_INCLUDE_DIRECTORIES "${SPDLOG_INCLUDE_DIRS}"
  INTERFACE_LINK_LIBRARIES "fmt::fmt;Threads::Threads")
add_library(PkgConfig::TOMLPP INTERFACE IMPORTED GLOBAL)
set_target_properties(PkgConfig::TOMLPP PROPERTIES
  INTERFACE_COMPILE_DEFINITIONS "TOML_HEADER_ONLY=1"
  INTERFACE_INCLUDE_DIRECTORIES "${TOMLPP_INCLUDE_DIRS}")
