# Layers inside one top folder: which of its areas may include which.
#
# A top folder (model, engine...) is split into areas: the subfolders of
# src/ and of include/<prefix>/, where a header include/<prefix>/<name>.hpp
# belongs to the area <name>, and a source src/<name>.cpp (or .hpp) to the area
# <name>. A layers file declares every area, lowest first,
# one a line, with the areas its files may include besides its own:
#
#   json:
#   id: json
#   schema: json id
#
# An area may only name areas declared before it, so the order holds no cycle.
# The check reads every source and header under src/ and include/ and fails on
# an include of an area that the including area does not name, and on a folder
# that the layers file does not declare. Tests sit above every area and are
# not checked.
#
# Run it as a script, so that it needs nothing but CMake:
#
#   cmake -DROOT=model -DPREFIX=velk/model -DLAYERS=model/layers.txt \
#         -P cmake/VelkLayers.cmake
#
# or register it as a test from a folder's CMakeLists.txt, with the entries
# in a layers file or gathered by the folder's CMake code:
#
#   velk_layers_test(model PREFIX velk/model LAYERS layers.txt)
#   velk_layers_test(engine PREFIX velk/engine ENTRIES "protocol:" "core: protocol")

# Run as a script, CMake starts with old policies; the functions keep these.
cmake_policy(VERSION 3.25)

set(velk_layers_script "${CMAKE_CURRENT_LIST_FILE}")

# velk_layers_test(NAME PREFIX <include prefix> LAYERS <file>)
# velk_layers_test(NAME PREFIX <include prefix> ENTRIES <entries...>)
#
# A ctest <name>_layers that checks the current source folder against the
# layers file (relative to that folder), or against the entries, which are
# written to <name>_layers.txt in the current binary folder.
function(velk_layers_test name)
  cmake_parse_arguments(arg "" "PREFIX;LAYERS" "ENTRIES" ${ARGN})
  if(DEFINED arg_ENTRIES)
    set(layers "${CMAKE_CURRENT_BINARY_DIR}/${name}_layers.txt")
    list(JOIN arg_ENTRIES "\n" text)
    file(CONFIGURE OUTPUT "${layers}" CONTENT "${text}\n" @ONLY)
  else()
    set(layers "${CMAKE_CURRENT_SOURCE_DIR}/${arg_LAYERS}")
  endif()
  add_test(NAME ${name}_layers
           COMMAND "${CMAKE_COMMAND}"
                   "-DROOT=${CMAKE_CURRENT_SOURCE_DIR}"
                   "-DPREFIX=${arg_PREFIX}"
                   "-DLAYERS=${layers}"
                   -P "${velk_layers_script}")
endfunction()

# velk_read_layers(<file> <out>): the lines of a layers file as a list of
# "area: allowed areas" entries, comments and blank lines left out.
function(velk_read_layers file out)
  file(STRINGS "${file}" lines)
  set(entries)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "#.*$" "" line "${line}")
    string(STRIP "${line}" line)
    if(NOT line STREQUAL "")
      list(APPEND entries "${line}")
    endif()
  endforeach()
  set(${out} "${entries}" PARENT_SCOPE)
endfunction()

# velk_check_layers(ROOT <folder> PREFIX <include prefix> LAYERS <entries...>)
#
# Checks the folder against the entries ("area: allowed areas", lowest
# first) and stops with every fault listed when there is one.
function(velk_check_layers)
  cmake_parse_arguments(arg "" "ROOT;PREFIX" "LAYERS" ${ARGN})
  set(root "${arg_ROOT}")
  set(faults)

  # The declared areas, each with its allowed areas.
  set(areas)
  foreach(entry IN LISTS arg_LAYERS)
    if(NOT entry MATCHES "^([A-Za-z0-9_]+)[ \t]*:(.*)$")
      list(APPEND faults "the layers entry \"${entry}\" is not \"area: allowed areas\".")
      continue()
    endif()
    set(area "${CMAKE_MATCH_1}")
    string(STRIP "${CMAKE_MATCH_2}" allowed)
    string(REGEX REPLACE "[ \t]+" ";" allowed "${allowed}")
    if(area IN_LIST areas)
      list(APPEND faults "the area ${area} is declared twice.")
    endif()
    foreach(other IN LISTS allowed)
      if(NOT other IN_LIST areas)
        list(APPEND faults
             "the area ${area} names ${other}, which is not declared before it.")
      endif()
    endforeach()
    list(APPEND areas "${area}")
    set(allowed_${area} "${allowed}")
  endforeach()

  # Every folder of src/ and include/<prefix>/ is a declared area.
  file(GLOB folders LIST_DIRECTORIES true RELATIVE "${root}/src" "${root}/src/*")
  file(GLOB header_folders LIST_DIRECTORIES true RELATIVE "${root}/include/${arg_PREFIX}"
       "${root}/include/${arg_PREFIX}/*")
  foreach(folder IN LISTS folders header_folders)
    if(folder MATCHES "\\.hpp$")
      string(REGEX REPLACE "\\.hpp$" "" folder "${folder}")
    elseif(NOT IS_DIRECTORY "${root}/src/${folder}"
           AND NOT IS_DIRECTORY "${root}/include/${arg_PREFIX}/${folder}")
      continue()
    endif()
    if(NOT folder IN_LIST areas)
      list(APPEND faults "the folder or header ${folder} is not declared as an area.")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES faults)

  file(GLOB_RECURSE files RELATIVE "${root}"
       "${root}/src/*.cpp" "${root}/src/*.hpp" "${root}/include/*.hpp")
  list(SORT files)
  foreach(file IN LISTS files)
    # The area of the file itself.
    if(file MATCHES "^src/([^/]+)/")
      set(own "${CMAKE_MATCH_1}")
    elseif(file MATCHES "^src/([^/]+)\\.(cpp|hpp)$")
      set(own "${CMAKE_MATCH_1}")
    elseif(file MATCHES "^include/${arg_PREFIX}/([^/]+)/")
      set(own "${CMAKE_MATCH_1}")
    elseif(file MATCHES "^include/${arg_PREFIX}/([^/]+)\\.hpp$")
      set(own "${CMAKE_MATCH_1}")
    else()
      list(APPEND faults "${file} lies in no area.")
      continue()
    endif()
    if(NOT own IN_LIST areas)
      # The same text as an undeclared folder's, so each area is named once.
      list(APPEND faults "the folder or header ${own} is not declared as an area.")
      continue()
    endif()

    file(STRINGS "${root}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" path "${line}")
      # A public header of the folder, or a private one named from src/.
      set(other "")
      if(path MATCHES "^${arg_PREFIX}/([^/]+)/")
        set(other "${CMAKE_MATCH_1}")
      elseif(path MATCHES "^${arg_PREFIX}/([^/]+)\\.hpp$")
        set(other "${CMAKE_MATCH_1}")
      elseif(path MATCHES "^([^/]+)/")
        if(IS_DIRECTORY "${root}/src/${CMAKE_MATCH_1}")
          set(other "${CMAKE_MATCH_1}")
        endif()
      endif()
      if(other STREQUAL "")
        continue()  # beside the file, or outside the folder
      endif()
      if(other STREQUAL own)
        continue()
      endif()
      if(NOT other IN_LIST areas)
        list(APPEND faults "${file} includes ${path} of the undeclared area ${other}.")
      elseif(NOT other IN_LIST allowed_${own})
        list(APPEND faults
             "${file} includes ${path}: the area ${own} may not include the area ${other}.")
      endif()
    endforeach()
  endforeach()

  list(REMOVE_DUPLICATES faults)
  if(faults)
    list(LENGTH faults count)
    list(JOIN faults "\n  " text)
    message(FATAL_ERROR "${root}: ${count} layer fault(s):\n  ${text}")
  endif()
  list(LENGTH files count)
  message(STATUS "${root}: ${count} files keep to the layers.")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  foreach(var ROOT PREFIX LAYERS)
    if(NOT DEFINED ${var})
      message(FATAL_ERROR "VelkLayers.cmake needs -DROOT, -DPREFIX and -DLAYERS.")
    endif()
  endforeach()
  velk_read_layers("${LAYERS}" entries)
  velk_check_layers(ROOT "${ROOT}" PREFIX "${PREFIX}" LAYERS ${entries})
endif()
