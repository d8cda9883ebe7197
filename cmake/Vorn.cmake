# Shared helpers for the component CMakeLists files.

# Adds every direct subfolder of DIR that holds a CMakeLists.txt. With AGGREGATE name, their
# targets stay out of the default build and the custom target `name` builds them all.
function(vorn_add_subdirectories dir)
  cmake_parse_arguments(ARG "" "AGGREGATE" "" ${ARGN})
  file(GLOB children LIST_DIRECTORIES true ${PROJECT_SOURCE_DIR}/${dir}/*)
  list(SORT children)
  if(ARG_AGGREGATE)
    add_custom_target(${ARG_AGGREGATE})
  endif()
  foreach(child ${children})
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      if(ARG_AGGREGATE)
        add_subdirectory(${child} EXCLUDE_FROM_ALL)
        get_property(targets DIRECTORY ${child} PROPERTY BUILDSYSTEM_TARGETS)
        if(targets)
          add_dependencies(${ARG_AGGREGATE} ${targets})
        endif()
      else()
        add_subdirectory(${child})
      endif()
    endif()
  endforeach()
endfunction()

# vorn_library(NAME [DEPS targets...]): a static library from every .cpp in the
# calling folder, linked to DEPS.
function(vorn_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${sources})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# The tests' own code is built for debugging, not speed: the code under test is the libraries',
# built as the product is. Unoptimised, the large test files compile in about three quarters of
# the time -Og takes, and the suite's time is spent in the daemons and peers it drives.
function(vorn_test_code target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:-O0>)
endfunction()

# Test files, and the terminal interface's files, are compiled a few to a unit: they share their
# heavy headers (GoogleTest, Asio, the fixtures, the interface's App), and parsing and instantiating
# those once for several files halves to thirds what they cost to build. CMake's own unity build
# names each file by its absolute path, which would give every worktree its own cache entries;
# these units name them relative to the source tree. The files of one unit share their file-scope
# names: each file keeps its helpers to itself (the test scenarios wrap theirs in a namespace named
# after the file), declares no file-scope using-directive, and takes what several files need from a
# shared header. VORN_UNIT_SIZE=1 compiles each file on its own.
set(VORN_UNIT_SIZE 4 CACHE STRING "Files compiled together in one unit")

# vorn_units(OUT TARGET SOURCES... [APART files...]): the units that compile SOURCES. The rule is
# by folder and name only: the files of one folder, in name order, VORN_UNIT_SIZE to a unit; files
# of two folders never share one. The files listed APART (names relative to the calling folder)
# form units of their own, by the same rule: those on one side of a header that changes often
# (the interface's App), so that its edit recompiles only the units of the files that see it.
# Each unit is named after its folder: <target>_units/<folder>_<n>.cpp.
function(vorn_units out target)
  cmake_parse_arguments(ARG "" "" "APART" ${ARGN})
  set(size ${VORN_UNIT_SIZE})
  set(sources ${ARG_UNPARSED_ARGUMENTS})
  list(TRANSFORM sources PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ REGEX "^[^/]")
  list(LENGTH sources count)
  if(size LESS 2 OR count LESS 2)
    set(${out} ${sources} PARENT_SCOPE)
    return()
  endif()
  list(TRANSFORM ARG_APART PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  foreach(file ${ARG_APART})
    if(NOT file IN_LIST sources)
      message(FATAL_ERROR "vorn_units: ${file}, listed apart, is not a source of ${target}")
    endif()
  endforeach()
  set(rest ${sources})
  if(ARG_APART)
    list(REMOVE_ITEM rest ${ARG_APART})
  endif()
  set(apart ${ARG_APART})
  set(units)
  foreach(group rest apart)
    set(files ${${group}})
    list(SORT files)
    set(folders)
    foreach(file ${files})
      get_filename_component(folder ${file} DIRECTORY)
      list(APPEND folders ${folder})
    endforeach()
    list(REMOVE_DUPLICATES folders)
    foreach(folder ${folders})
      file(RELATIVE_PATH folder_name ${PROJECT_SOURCE_DIR} ${folder})
      string(REPLACE "/" "_" folder_name "${folder_name}")
      if(group STREQUAL "apart")
        string(APPEND folder_name "_apart")
      endif()
      set(in_folder)
      foreach(file ${files})
        get_filename_component(file_folder ${file} DIRECTORY)
        if(file_folder STREQUAL folder)
          list(APPEND in_folder ${file})
        endif()
      endforeach()
      list(LENGTH in_folder left)
      set(unit_text "")
      set(in_unit 0)
      set(number 0)
      foreach(file ${in_folder})
        file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${file})
        string(APPEND unit_text "#include \"${relative}\"\n")
        math(EXPR in_unit "${in_unit} + 1")
        math(EXPR left "${left} - 1")
        if(in_unit EQUAL size OR left EQUAL 0)
          set(unit ${CMAKE_CURRENT_BINARY_DIR}/${target}_units/${folder_name}_${number}.cpp)
          file(CONFIGURE OUTPUT ${unit} CONTENT "${unit_text}")
          list(APPEND units ${unit})
          set(unit_text "")
          set(in_unit 0)
          math(EXPR number "${number} + 1")
        endif()
      endforeach()
    endforeach()
  endforeach()
  # Files of one unit see each other's anonymous namespaces as if from a header; GCC would warn
  # about every type that holds a lambda of another. The warning means nothing for a unit.
  set_source_files_properties(${units} PROPERTIES COMPILE_OPTIONS -Wno-subobject-linkage
                              INCLUDE_DIRECTORIES ${PROJECT_SOURCE_DIR})
  set(${out} ${units} PARENT_SCOPE)
endfunction()

# vorn_test(NAME [DEPS targets...] [ALONE files...] [UNIT_SIZE n] [APART files...] [SHARDS n]): one
# GoogleTest executable from every .cpp in the calling folder, registered with CTest (as n entries, each
# running its share of the tests through GoogleTest's own sharding, where one run would come close
# to the time limit on a small machine), its files compiled
# VORN_UNIT_SIZE (or fewer, UNIT_SIZE) to a unit, those listed APART in units of their own (see
# vorn_units). Files named ALONE are compiled on their own: they see a header that changes often,
# which the others then need not see. Where every file sees such a header, smaller units spread
# its rebuild over more cores. Tests see where the JavaScript peers live and where the source
# tree is.
function(vorn_test name)
  cmake_parse_arguments(ARG "" "UNIT_SIZE;SHARDS" "DEPS;ALONE;APART" ${ARGN})
  if(ARG_UNIT_SIZE AND ARG_UNIT_SIZE LESS VORN_UNIT_SIZE)
    set(VORN_UNIT_SIZE ${ARG_UNIT_SIZE})
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()  # a test folder still being written has nothing to build yet
  endif()
  list(TRANSFORM ARG_ALONE PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  list(REMOVE_ITEM sources ${ARG_ALONE})
  vorn_units(units ${name} ${sources} APART ${ARG_APART})
  add_executable(${name} ${units} ${ARG_ALONE})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  vorn_test_code(${name})
  vorn_test_paths(${name} VORN_TEST_DATA_DIR "${CMAKE_CURRENT_SOURCE_DIR}/data")
  if(ARG_SHARDS)
    math(EXPR last "${ARG_SHARDS} - 1")
    foreach(shard RANGE ${last})
      add_test(NAME ${name}_${shard} COMMAND ${name})
      set_tests_properties(${name}_${shard} PROPERTIES TIMEOUT 600
                           ENVIRONMENT "GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${shard}")
    endforeach()
  else()
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES TIMEOUT 600)
  endif()
  set_property(GLOBAL APPEND PROPERTY VORN_TEST_TARGETS ${name})
endfunction()

# vorn_runs(TARGET EXECUTABLES...): executables that TARGET starts while it runs, built before
# TARGET is linked, so that building TARGET alone still leaves them current. Only the link waits
# for them (add_dependencies would hold back every compile of TARGET until they are linked, and
# a header edit's rebuild would run in two waves).
function(vorn_runs target)
  foreach(executable ${ARGN})
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "$<TARGET_FILE:${executable}>")
  endforeach()
endfunction()

# vorn_test_paths(TARGET [NAME VALUE...]): string macros naming files of this checkout (always
# VORN_SOURCE_DIR and VORN_PEERS_DIR; VALUE may be a generator expression such as a built
# executable), written into the target's own "test_paths.hpp" instead of its command line, and
# tests/support/checkout_paths.cpp built with them. Only the files that include that header depend
# on where the checkout lies, so the compiler cache serves every other file of a second worktree.
function(vorn_test_paths target)
  set(pairs ${ARGN})
  get_target_property(generated ${target} VORN_TEST_PATHS_DIR)
  if(NOT generated)
    list(PREPEND pairs VORN_SOURCE_DIR "${PROJECT_SOURCE_DIR}" VORN_PEERS_DIR "${PROJECT_SOURCE_DIR}/tests/peers")
  endif()
  while(pairs)
    list(POP_FRONT pairs macro value)
    set_property(TARGET ${target} APPEND PROPERTY VORN_TEST_PATH_LINES "#define ${macro} \"${value}\"")
  endwhile()
  if(NOT generated)
    set(generated ${CMAKE_CURRENT_BINARY_DIR}/${target}_paths)
    set_property(TARGET ${target} PROPERTY VORN_TEST_PATHS_DIR ${generated})
    file(GENERATE OUTPUT ${generated}/test_paths.hpp CONTENT
      "#pragma once\n$<JOIN:$<TARGET_GENEX_EVAL:${target},$<TARGET_PROPERTY:${target},VORN_TEST_PATH_LINES>>,\n>\n")
    target_include_directories(${target} PRIVATE ${generated})
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/checkout_paths.cpp)
  endif()
endfunction()

# vorn_benchmark(NAME SOURCES... [DEPS targets...]): a Google Benchmark executable, its files
# compiled VORN_UNIT_SIZE to a unit as the tests' are.
function(vorn_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  vorn_units(units ${name} ${ARG_SOURCES})
  add_executable(${name} ${units})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/bench)
  vorn_test_paths(${name})
endfunction()

# vorn_fuzzer(NAME SOURCE [SOURCES more...] [DEPS targets...]): a libFuzzer target. Its seeds live
# in fuzz/<component>/corpus/NAME and the inputs of crashes it found in
# fuzz/<component>/crashes/NAME. In a fuzz build it is a libFuzzer executable; in
# a plain build it is NAME_replay, which runs every seed and crash input once
# through the same code and is registered with CTest.
function(vorn_fuzzer name source)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
  set(crashes ${CMAKE_CURRENT_SOURCE_DIR}/crashes/${name})
  if(VORN_FUZZ)
    add_executable(${name} ${source} ${ARG_SOURCES})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    add_dependencies(fuzz_targets ${name})
  else()
    set(name ${name}_replay)
    add_executable(${name} ${source} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/fuzz/support/replay_main.cpp)
    vorn_test_code(${name})
    add_test(NAME ${name} COMMAND ${name} ${corpus} ${crashes})
    set_tests_properties(${name} PROPERTIES TIMEOUT 600)
    set_property(GLOBAL APPEND PROPERTY VORN_TEST_TARGETS ${name})
  endif()
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
endfunction()

# g++ 12 reports the release of Asio's coroutine frames (and of its recycling
# allocator's blocks) as a mismatched new/delete, a false positive of its
# inliner. Every target whose code runs Asio coroutines calls this: the one place
# of that suppression.
function(vorn_allow_coroutine_new_delete target)
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-mismatched-new-delete>)
endfunction()
