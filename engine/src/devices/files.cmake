# Built-in devices: frames, device types and creation (the delay and tap of
# latency compensation and the clip player among them), the utility, meters
# and the sequencer's place in a track.
list(APPEND velk_engine_layers "devices: protocol core playback compensation clips")
list(APPEND velk_engine_sources
    src/devices/frames.cpp
    src/devices/device_types.cpp
    src/devices/builtin_params.cpp
    src/devices/instrument.cpp
    src/devices/instrument_frame.cpp
    src/devices/meter.cpp
    src/devices/params.cpp
    src/devices/sequencer.cpp
    src/devices/synth.cpp
    src/devices/synth_params.cpp
    src/devices/synth_waves.cpp
    src/devices/utility.cpp
    src/devices/utility_frame.cpp
    src/devices/value_text.cpp)
list(APPEND velk_engine_test_sources
    tests/devices/builtin_params_test.cpp
    tests/devices/frames_test.cpp
    tests/devices/device_types_test.cpp
    tests/devices/meter_test.cpp
    tests/devices/params_test.cpp
    tests/devices/sequencer_test.cpp
    tests/devices/synth_test.cpp
    tests/devices/utility_test.cpp
    tests/devices/utility_frame_test.cpp)
# The utility's resting mix is marked for vector code; without this flag the
# optimiser's cost guess at -O2 leaves it scalar (about a third of a render).
set_source_files_properties(src/devices/utility.cpp PROPERTIES COMPILE_OPTIONS -fopenmp-simd)
list(APPEND velk_engine_bench_sources tests/devices/synth_bench.cpp)
