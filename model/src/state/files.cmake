list(APPEND velk_model_sources
    src/state/build.cpp
    src/state/commit.cpp
    src/state/compose.cpp
    src/state/core.cpp
    src/state/describe.cpp
    src/state/devices.cpp
    src/state/dirty.cpp
    src/state/edit_rules.cpp
    src/state/fold.cpp
    src/state/history.cpp
    src/state/order.cpp
    src/state/parts.cpp
    src/state/presence.cpp
    src/state/receive.cpp
    src/state/refresh.cpp
    src/state/refs.cpp
    src/state/revert.cpp
    src/state/seed.cpp
    src/state/state.cpp
    src/state/view.cpp
    src/state/works.cpp)
list(APPEND velk_model_bench_sources
    bench/state_bench.cpp)
list(APPEND velk_model_test_sources
    tests/state/build_test.cpp
    tests/state/compose_test.cpp
    tests/state/describe_test.cpp
    tests/state/devices_test.cpp
    tests/state/edit_rules_test.cpp
    tests/state/fold_test.cpp
    tests/state/history_test.cpp
    tests/state/parts_test.cpp
    tests/state/presence_test.cpp
    tests/state/revert_test.cpp
    tests/state/seed_test.cpp)
