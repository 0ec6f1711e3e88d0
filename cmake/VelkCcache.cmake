# Use ccache when it is installed. Its cache lives outside the repository
# (ccache's own default under the home folder, or CCACHE_DIR) so that a fresh
# clone on the same machine reuses what an earlier build compiled.
find_program(VELK_CCACHE ccache)
if(VELK_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(CMAKE_C_COMPILER_LAUNCHER "${VELK_CCACHE}")
  set(CMAKE_CXX_COMPILER_LAUNCHER "${VELK_CCACHE}")
  # Different clones of the repository share cache entries.
  set(ENV{CCACHE_BASEDIR} "${CMAKE_SOURCE_DIR}")
endif()
