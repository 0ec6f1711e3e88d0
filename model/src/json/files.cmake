# The text and JSON layer: Text, Json with its parser and writer, JsMap.
list(APPEND velk_model_sources
    src/json/js_map.cpp
    src/json/parser.cpp
    src/json/text.cpp
    src/json/value.cpp
    src/json/writer.cpp)
list(APPEND velk_model_test_sources
    tests/json/js_diff_test.cpp
    tests/json/js_map_test.cpp
    tests/json/parser_test.cpp
    tests/json/text_test.cpp
    tests/json/value_test.cpp
    tests/json/writer_test.cpp)
list(APPEND velk_model_bench_sources
    bench/json_bench.cpp)
