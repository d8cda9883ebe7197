# Precompiled headers: the standard library's big headers, Boost.Asio's core and GoogleTest are
# parsed once per target instead of once per file. Only outside headers go in (they change with a
# package update, never with an edit here), so an edit of one of our headers still recompiles only
# the files that include it. The list is forced into every file of the target; our own headers
# keep including what they use, so the tree also builds without it (VORN_PCH=OFF).
option(VORN_PCH "Precompile the heavy outside headers" ON)

set(vorn_pch_std
  <algorithm> <array> <chrono> <cstdint> <expected> <filesystem> <fstream> <functional> <map>
  <memory> <optional> <set> <string> <string_view> <thread> <unordered_map> <utility> <vector>)
set(vorn_pch_asio
  <boost/asio/awaitable.hpp> <boost/asio/co_spawn.hpp> <boost/asio/detached.hpp>
  <boost/asio/io_context.hpp> <boost/asio/steady_timer.hpp> <boost/asio/use_awaitable.hpp>)
set(vorn_pch_test <gtest/gtest.h> <gmock/gmock.h>)

# vorn_precompile(TARGET [ASIO] [TEST]): the standard headers, plus Asio's core and GoogleTest.
function(vorn_precompile target)
  if(NOT VORN_PCH OR VORN_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "ASIO;TEST" "" "" ${ARGN})
  set(headers ${vorn_pch_std})
  if(ARG_ASIO)
    list(APPEND headers ${vorn_pch_asio})
  endif()
  if(ARG_TEST)
    list(APPEND headers ${vorn_pch_test})
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()
