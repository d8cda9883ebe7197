# How the tree builds fast: a shared compiler cache, debug information split from the objects, and
# a parallel linker. None of it changes what the compiler emits for the program itself.

# The compiler cache, whenever ccache is installed. Paths below the source tree are made relative
# and the build folder is left out of the hash, so every worktree of this repository (and every
# build folder at the same depth in it) shares the same cache entries. ccache's own check of
# headers changed during a compile stays on: with it off, a header edited while the build ran left
# the old object in the cache under the new text. (That check is also why there are no
# precompiled headers: each build's fresh .gch would fail it, and g++ 12 spends its time on
# instantiation and code, not on parsing the outside headers: a precompiled Asio, standard
# library and GoogleTest saved 0 to 13 % of a file's compile.)
find_program(CCACHE ccache)
if(CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(vorn_ccache env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1 ${CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${vorn_ccache})
  set(CMAKE_C_COMPILER_LAUNCHER ${vorn_ccache})
endif()

# Debug information in .dwo files beside the objects: executables no longer copy it at every link
# (there are dozens of test executables), and the linker has far less to read. The linker writes a
# .gdb_index so that gdb still finds it all quickly.
option(VORN_SPLIT_DWARF "Keep debug information out of objects and executables (-gsplit-dwarf)" ON)
if(VORN_SPLIT_DWARF AND CMAKE_BUILD_TYPE MATCHES "Deb")
  add_compile_options(-gsplit-dwarf)
  set(vorn_gdb_index ON)
endif()

# A parallel linker: Debian's lld 19 when installed, else the system's own. (lld 19 also writes
# packed relative relocations together with the glibc version note the loader asks for; mold 1.10
# leaves the note out, and such a `vorn` does not start.)
find_program(VORN_LLD19 ld.lld PATHS /usr/lib/llvm-19/bin NO_DEFAULT_PATH)
if(VORN_LLD19)
  get_filename_component(vorn_lld_dir ${VORN_LLD19} DIRECTORY)
  add_link_options(-B${vorn_lld_dir} -fuse-ld=lld)
  if(vorn_gdb_index)
    add_link_options(LINKER:--gdb-index)
  endif()
endif()
