list(APPEND velk_model_test_sources
    tests/shard/shard_test.cpp)
