list(APPEND velk_model_sources
    src/schema/builtin.cpp
    src/schema/entity_json.cpp
    src/schema/keys.cpp
    src/schema/values.cpp)
list(APPEND velk_model_test_sources
    tests/schema/builtin_test.cpp
    tests/schema/entity_json_test.cpp
    tests/schema/keys_test.cpp)
