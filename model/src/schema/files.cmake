# The stored data of a song: entities, their fields and values, keys, events
# and changes, with their JSON forms.
list(APPEND velk_model_sources
    src/schema/access.cpp
    src/schema/author.cpp
    src/schema/builtin.cpp
    src/schema/clip_keys.cpp
    src/schema/clip_loop.cpp
    src/schema/entity_json.cpp
    src/schema/event.cpp
    src/schema/field.cpp
    src/schema/harmony.cpp
    src/schema/keys.cpp
    src/schema/op.cpp
    src/schema/refs.cpp
    src/schema/rows.cpp
    src/schema/timing.cpp
    src/schema/val.cpp
    src/schema/values.cpp
    src/schema/warp.cpp)
list(APPEND velk_model_test_sources
    tests/schema/access_test.cpp
    tests/schema/author_test.cpp
    tests/schema/builtin_test.cpp
    tests/schema/clip_keys_test.cpp
    tests/schema/clip_loop_test.cpp
    tests/schema/entity_json_test.cpp
    tests/schema/event_test.cpp
    tests/schema/field_test.cpp
    tests/schema/fields_test.cpp
    tests/schema/keys_test.cpp
    tests/schema/op_test.cpp
    tests/schema/refs_test.cpp
    tests/schema/rows_test.cpp
    tests/schema/val_test.cpp)
