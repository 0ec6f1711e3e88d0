# The control protocol: frames, host time, the strict JSON reader, the record
# fields and the commands, messages and stream records built on them.
list(APPEND velk_engine_layers "protocol:")
list(APPEND velk_engine_sources
    src/protocol/frame.cpp
    src/protocol/host_time.cpp
    src/protocol/json.cpp
    src/protocol/fields.cpp
    src/protocol/commands.cpp
    src/protocol/messages.cpp
    src/protocol/stream_records.cpp
    src/protocol/builtin_params.cpp)
list(APPEND velk_engine_test_sources
    tests/protocol/frame_test.cpp
    tests/protocol/json_test.cpp
    tests/protocol/host_time_test.cpp
    tests/protocol/fields_test.cpp
    tests/protocol/commands_test.cpp
    tests/protocol/cross_test.cpp
    tests/protocol/graph_test.cpp
    tests/protocol/messages_test.cpp
    tests/protocol/stream_records_test.cpp
    tests/protocol/builtin_params_test.cpp)
list(APPEND velk_engine_bench_sources bench/protocol_bench.cpp)
