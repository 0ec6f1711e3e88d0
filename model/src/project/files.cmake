list(APPEND velk_model_sources
    src/project/held.cpp
    src/project/macros.cpp
    src/project/project.cpp)
list(APPEND velk_model_test_sources
    tests/project/held_test.cpp
    tests/project/macros_test.cpp
    tests/project/project_test.cpp)
