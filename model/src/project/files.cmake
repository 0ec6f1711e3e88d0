list(APPEND velk_model_sources
    src/project/macros.cpp
    src/project/project.cpp)
list(APPEND velk_model_test_sources
    tests/project/macros_test.cpp
    tests/project/project_test.cpp)
