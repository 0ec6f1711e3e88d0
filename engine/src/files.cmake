# The areas of the engine, lowest first. Each area lists its own files in
# the files.cmake of its folder (velk_engine_sources, velk_engine_test_sources,
# velk_engine_bench_sources) and, in velk_engine_layers, the areas below it
# that its headers and sources may include ("area: allowed areas"). An area
# names only areas listed before it here, so no include runs back up; the
# ctest engine_layers fails on an include outside an area's list.
set(velk_engine_areas
    protocol      # the wire: frames, JSON, commands, messages, stream records
    health        # process-wide audio health counters
    core          # the playback model, graph and player
    channels      # the control and stream channels to the app
    schedule      # graph checks, update acceptance, waiting updates
    media         # WAV export and decoded clip files
    render        # the pieces of the offline render
    playback      # frames the audio thread reads, bar clock, stage ring
    compensation  # padding delays, path latencies, route taps
    clips         # clip envelopes, voices, player and slots
    devices       # built-in devices and device creation
    projection    # the accepted graph brought into the playback model
    session       # the session that answers commands, and its parts
    shell)        # the program: entry, desktop place, crash handling
foreach(area IN LISTS velk_engine_areas)
  include(${CMAKE_CURRENT_LIST_DIR}/${area}/files.cmake)
endforeach()
