# Reading model JSON back: the decoder context, value and spec readers,
# entities, operations, comment operations, events and state vectors.
list(APPEND velk_model_sources
    src/decode/comment.cpp
    src/decode/dec.cpp
    src/decode/shape.cpp
    src/decode/entity.cpp
    src/decode/event.cpp
    src/decode/field_value.cpp
    src/decode/map_entries.cpp
    src/decode/op.cpp
    src/decode/specs.cpp)
list(APPEND velk_model_test_sources
    tests/decode/comment_test.cpp
    tests/decode/dec_test.cpp
    tests/decode/entity_test.cpp
    tests/decode/event_test.cpp
    tests/decode/field_value_test.cpp
    tests/decode/map_entries_test.cpp
    tests/decode/mutation_test.cpp
    tests/decode/op_test.cpp
    tests/decode/shape_test.cpp
    tests/decode/specs_test.cpp)
