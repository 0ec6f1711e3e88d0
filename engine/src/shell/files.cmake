# The engine program's shell: entry, desktop place, crash handler and crash
# capture.
list(APPEND velk_engine_layers "shell: protocol channels session")
list(APPEND velk_engine_sources
    src/shell/app_linux.cpp
    src/shell/crash.cpp
    src/shell/crash_capture.cpp
    src/shell/run.cpp)
list(APPEND velk_engine_test_sources
    tests/shell/crash_capture_test.cpp
    tests/shell/crash_test.cpp
    tests/shell/run_test.cpp
    tests/support/engine_process.cpp)

# The program.
add_executable(velk-engine src/shell/main.cpp)
target_link_libraries(velk-engine PRIVATE velk::flags velk::engine)

# Test-only programs built beside it: the crash probe installs the crash
# handler and dies as its arguments ask; the hooked engine is the engine with
# test hooks (VELK_TEST_CRASH_AT_INIT=1 makes "init" crash,
# VELK_TEST_LATENT_DEVICES=1 registers the latency test devices, VELK_TEST_NOTES
# a note source that plays the given notes to an instrument).
add_executable(velk_engine_crash_probe tests/shell/crash_probe.cpp)
target_link_libraries(velk_engine_crash_probe PRIVATE velk::flags velk::engine)
add_executable(velk_engine_hooked tests/shell/engine_hooked.cpp)
target_link_libraries(velk_engine_hooked PRIVATE velk::flags velk::engine)
target_include_directories(velk_engine_hooked PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)

# The engine tests run the programs; build them first and tell the tests where
# they are (the VELK_BINARY_DIR environment variable that ctest sets wins).
cmake_language(DEFER CALL add_dependencies velk_engine_tests
               velk-engine velk_engine_crash_probe velk_engine_hooked)
cmake_language(DEFER CALL target_compile_definitions velk_engine_tests PRIVATE
               "VELK_ENGINE_BUILD_DIR=\"${CMAKE_CURRENT_BINARY_DIR}\"")
