# The engine program's shell: entry, session, crash handler and crash capture.
list(APPEND velk_engine_sources
    src/shell/crash.cpp
    src/shell/crash_capture.cpp)

list(APPEND velk_engine_test_sources
    tests/shell/crash_capture_test.cpp
    tests/shell/crash_test.cpp
    tests/support/engine_process.cpp)

# A test-only program: installs the crash handler and dies in the way its
# arguments ask, so the tests can read the report a real crash sends.
add_executable(velk_engine_crash_probe tests/shell/crash_probe.cpp)
target_link_libraries(velk_engine_crash_probe PRIVATE velk::flags velk::engine)

# The engine tests run the programs; build them first and tell the tests where
# they are (the VELK_BINARY_DIR environment variable that ctest sets wins).
cmake_language(DEFER CALL add_dependencies velk_engine_tests velk_engine_crash_probe)
cmake_language(DEFER CALL target_compile_definitions velk_engine_tests PRIVATE
               "VELK_ENGINE_BUILD_DIR=\"${CMAKE_CURRENT_BINARY_DIR}\"")
