# The project document: ids, events, changes, turns, updates and read-outs.
list(APPEND velk_model_sources
    src/document/apply.cpp
    src/document/change.cpp
    src/document/check.cpp
    src/document/clips.cpp
    src/document/comments.cpp
    src/document/document.cpp
    src/document/edit_error.cpp
    src/document/edit_host.cpp
    src/document/error.cpp
    src/document/load.cpp
    src/document/event.cpp
    src/document/gesture.cpp
    src/document/merge.cpp
    src/document/opening.cpp
    src/document/readouts.cpp
    src/document/snapshot.cpp
    src/document/turns.cpp
    src/document/update.cpp)
list(APPEND velk_model_test_sources
    tests/document/apply_test.cpp
    tests/document/change_test.cpp
    tests/document/check_test.cpp
    tests/document/comments_test.cpp
    tests/document/document_test.cpp
    tests/document/edit_host_test.cpp
    tests/document/event_test.cpp
    tests/document/gesture_test.cpp
    tests/document/load_test.cpp
    tests/document/merge_sort_test.cpp
    tests/document/merge_test.cpp
    tests/document/opening_test.cpp
    tests/document/readouts_test.cpp
    tests/document/snapshot_test.cpp
    tests/document/turns_test.cpp
    tests/document/update_test.cpp)
list(APPEND velk_model_bench_sources
    bench/document_bench.cpp)
