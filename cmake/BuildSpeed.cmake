# How the tree builds fast: a shared compiler cache, debug information split from the objects, and
# a parallel linker. None of it changes what the compiler emits for the program itself.

# The compiler cache, whenever ccache is installed. Paths below the source tree are made relative
# and the build folder is left out of the hash, so every worktree of this repository (and every
# build folder at the same depth in it) shares the same cache entries. The sloppiness lets ccache
# serve files compiled with a precompiled header.
find_program(CCACHE ccache)
if(CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(vorn_ccache env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1
    CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime ${CCACHE})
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

# A parallel linker from Debian when installed: mold, else lld; else the system's own.
find_program(VORN_MOLD mold)
find_program(VORN_LLD ld.lld)
if(VORN_MOLD)
  add_link_options(-fuse-ld=mold)
elseif(VORN_LLD)
  add_link_options(-fuse-ld=lld)
endif()
if(vorn_gdb_index AND (VORN_MOLD OR VORN_LLD))
  add_link_options(LINKER:--gdb-index)
endif()
