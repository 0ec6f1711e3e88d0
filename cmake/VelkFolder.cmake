# velk_folder_library(NAME SOURCES... [DEPS ...] [PRIVATE_DEPS ...])
#
# Declares the one library of a top folder: velk_<name> with alias
# velk::<name>, public headers under include/, private ones under src/.
# A folder with headers only passes no sources and gets an INTERFACE library.
function(velk_folder_library name)
  cmake_parse_arguments(arg "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  string(REPLACE "-" "_" id "${name}")
  set(target velk_${id})
  if(arg_SOURCES)
    add_library(${target} STATIC ${arg_SOURCES})
    target_include_directories(${target}
        PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/include"
        PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/src")
    target_link_libraries(${target} PUBLIC ${arg_DEPS} PRIVATE velk::flags ${arg_PRIVATE_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "${CMAKE_CURRENT_SOURCE_DIR}/include")
    target_link_libraries(${target} INTERFACE ${arg_DEPS})
  endif()
  add_library(velk::${id} ALIAS ${target})
endfunction()

# velk_folder_tests(NAME SOURCES... [DEPS ...])
#
# The one GoogleTest program of a folder, velk_<name>_tests, registered with
# ctest test by test.
function(velk_folder_tests name)
  cmake_parse_arguments(arg "" "" "SOURCES;DEPS" ${ARGN})
  string(REPLACE "-" "_" id "${name}")
  set(target velk_${id}_tests)
  add_executable(${target} ${arg_SOURCES})
  target_include_directories(${target} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/tests")
  target_link_libraries(${target} PRIVATE velk::flags velk::${id} ${arg_DEPS}
                        GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${target}
      WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
      DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "VELK_SOURCE_DIR=${CMAKE_SOURCE_DIR};VELK_BINARY_DIR=${CMAKE_BINARY_DIR}")
endfunction()
