# Use ccache when it is installed. Its cache lives outside the repository
# (ccache's own default under the home folder, or CCACHE_DIR) so that a fresh
# clone on the same machine reuses what an earlier build compiled.
#
# ccache reads its settings when each compile runs, not when CMake configures,
# so they travel on the launcher's command line: paths inside the source tree
# are hashed relative to it and the build folder is left out of the key, which
# lets every clone and build folder share entries.
find_program(VELK_CCACHE ccache)
if(VELK_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(velk_launcher "${CMAKE_COMMAND}" -E env "CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}"
                    CCACHE_NOHASHDIR=1 "${VELK_CCACHE}")
  set(CMAKE_C_COMPILER_LAUNCHER ${velk_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${velk_launcher})
endif()
