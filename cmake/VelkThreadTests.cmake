# The tests that exercise threads, labelled "threads" for ThreadSanitizer.
#
# In a VELK_TSAN build the folders' whole test programs are left unbuilt (the
# tsan build preset names only the targets below): each folder's threaded
# tests get a small program of their own, made from the test files that hold
# them, and only the tests the filter names are registered, with the label.
# `ctest --preset tsan` runs them (scripts/test does, after the main suite).
#
# Which tests: those that start threads (std::thread, std::jthread, a
# background sender or reader), the engine process tests (a real engine child
# with its message and audio threads, and the test's own reader threads), and
# the in-process sessions with their timer and device threads. Death tests
# and the crash handler's tests are left out: they fork or kill a process on
# purpose, which ThreadSanitizer cannot follow.

# velk_thread_tests(NAME FOLDER SOURCES... FILTER gtest-filter [DEPS ...]
#                   [INCLUDES ...] [DEFINITIONS ...])
function(velk_thread_tests name)
  cmake_parse_arguments(arg "" "FOLDER;FILTER" "SOURCES;DEPS;INCLUDES;DEFINITIONS" ${ARGN})
  set(target velk_${name}_thread_tests)
  list(TRANSFORM arg_SOURCES PREPEND "${CMAKE_SOURCE_DIR}/${arg_FOLDER}/")
  add_executable(${target} ${arg_SOURCES})
  target_include_directories(${target} PRIVATE "${CMAKE_SOURCE_DIR}/${arg_FOLDER}/tests"
                             ${arg_INCLUDES})
  target_compile_definitions(${target} PRIVATE ${arg_DEFINITIONS})
  target_link_libraries(${target} PRIVATE velk::flags ${arg_DEPS}
                        GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${target}
      TEST_FILTER "${arg_FILTER}"
      WORKING_DIRECTORY "${CMAKE_BINARY_DIR}/${arg_FOLDER}"
      DISCOVERY_TIMEOUT 60
      PROPERTIES
        LABELS threads
        ENVIRONMENT "VELK_SOURCE_DIR=${CMAKE_SOURCE_DIR};VELK_BINARY_DIR=${CMAKE_BINARY_DIR}")
endfunction()

if(VELK_TSAN)
  velk_thread_tests(base FOLDER base
      SOURCES
          tests/diagnostics_test.cpp
          tests/guarded_test.cpp
          tests/mailbox_test.cpp
          tests/rc_string_test.cpp
      FILTER "Diagnostics.LinesFromManyThreadsNeverMix:Guarded.ConcurrentUpdatesThroughTheLockAreNotLost:Mailbox.*:RcString.ConcurrentCopiesKeepTheCountExact"
      DEPS velk::base)

  velk_thread_tests(model FOLDER model
      SOURCES
          tests/json/text_test.cpp
          tests/warp/replayed_test.cpp
      FILTER "Text.CopiesShareOneAllocationAcrossThreads:AudioTimingReplay.TwoThreadsSharingOneMemoStayCorrect"
      DEPS velk::model)

  velk_thread_tests(engine FOLDER engine
      SOURCES
          tests/channels/control_channel_test.cpp
          tests/channels/stream_channel_test.cpp
          tests/channels/frame_writer_test.cpp
          tests/playback/stage_ring_test.cpp
          tests/playback/versions_test.cpp
          tests/shell/crash_test.cpp
          tests/shell/run_test.cpp
          tests/session/session_test.cpp
          tests/session/session_graph_test.cpp
          tests/session/session_render_test.cpp
          tests/support/engine_process.cpp
      FILTER "ControlChannel.*:StreamChannel.*:FrameWriter.*:StageRing.StagesComeBackInOrderAcrossThreads:VersionSlot.*:PendingDevice.ABackgroundReportBlocksNamesUntilTheDeviceIsDestroyed:PendingDevice.MessageThreadReportsClaimASlotAndClearIfSettlesByCount:EngineEntry.*:SessionTest.*:SessionInProcess.*:SessionGraphTest.*:SessionRenderTest.*:SessionRenderLatency.*"
      DEPS velk::engine
      DEFINITIONS "VELK_ENGINE_BUILD_DIR=\"${CMAKE_BINARY_DIR}/engine\"")
  # The engine process tests run the engine program (and the hooked engine).
  add_dependencies(velk_engine_thread_tests velk-engine velk_engine_hooked)
endif()
