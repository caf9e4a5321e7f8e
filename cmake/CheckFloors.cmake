# The floors of the source tree, checked on every build: a folder's sources
# include nothing of the folders above it, so a header that reaches up fails
# the build here, naming the file and the include, before any of
# the libraries it would break is compiled.
#
#   cmake -DKELVARA_SOURCE_DIR=<tree> [-DKELVARA_FLOOR_STAMP=<file>] -P CheckFloors.cmake
#
# The stamp (the build's step) is written only when every floor holds.
# Includes are read as written (paths from the tree's root, "..", or a name
# beside the including file) and resolved before they are compared.

cmake_minimum_required(VERSION 3.25)

# A floor: the folder (with everything below it) | what it must not include.
set(KELVARA_FLOORS
  # The engine: the core under the host road under the session services,
  # all of them under the device units, the protocols and the program.
  "terminal/engine/core|terminal/engine/road/ terminal/engine/session/ terminal/devices/ terminal/protocols/ terminal/app/ manager/ tools/ driver/"
  "terminal/engine/road|terminal/engine/session/ terminal/devices/ terminal/protocols/ terminal/app/ manager/ tools/ driver/"
  "terminal/engine/session|terminal/devices/ terminal/protocols/ terminal/app/ manager/ tools/ driver/"
  # The device units and the protocol layer stand side by side on the
  # engine; the program wires them.
  "terminal/devices|terminal/protocols/ terminal/app/ manager/ tools/ driver/"
  "terminal/protocols|terminal/devices/ terminal/app/ manager/ tools/ driver/"
  # The connection manager and the port driver stand apart from the terminal.
  "manager|terminal/ tools/ driver/"
  "driver|terminal/ sessionobjects/ Utility/ crypto/ manager/ tools/"
  # The house below the engine: the settings and the crypto library over the
  # platform layer, which includes none of them.
  "Utility|terminal/ manager/ tools/ driver/"
  "sessionobjects|terminal/ manager/ tools/ driver/"
  "crypto|terminal/ sessionobjects/ Utility/ manager/ tools/ driver/"
  "platform|terminal/ sessionobjects/ Utility/ crypto/ manager/ tools/ driver/"
)

if(NOT KELVARA_SOURCE_DIR)
  message(FATAL_ERROR "CheckFloors.cmake: KELVARA_SOURCE_DIR is not set")
endif()
get_filename_component(root "${KELVARA_SOURCE_DIR}" ABSOLUTE)

# The tree-relative path an include names, or "" for a header outside the
# tree (the system's, a library's).
function(kelvara_resolve_include file included result)
  get_filename_component(folder "${file}" DIRECTORY)
  set(resolved "")
  foreach(candidate "${folder}/${included}" "${root}/${included}")
    get_filename_component(candidate "${candidate}" ABSOLUTE)
    if(EXISTS "${candidate}" AND NOT IS_DIRECTORY "${candidate}")
      file(RELATIVE_PATH resolved "${root}" "${candidate}")
      break()
    endif()
  endforeach()
  if(resolved MATCHES "^\\.\\./")
    set(resolved "")
  endif()
  set(${result} "${resolved}" PARENT_SCOPE)
endfunction()

set(breaches "")
foreach(floor IN LISTS KELVARA_FLOORS)
  string(REPLACE "|" ";" parts "${floor}")
  list(GET parts 0 folder)
  list(GET parts 1 forbidden)
  string(REPLACE " " ";" forbidden "${forbidden}")
  file(GLOB_RECURSE sources "${root}/${folder}/*.h" "${root}/${folder}/*.cpp" "${root}/${folder}/*.c")
  foreach(source IN LISTS sources)
    file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line IN LISTS lines)
      if(NOT line MATCHES "#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"]")
        continue()
      endif()
      set(included "${CMAKE_MATCH_1}")
      kelvara_resolve_include("${source}" "${included}" target)
      foreach(prefix IN LISTS forbidden)
        string(LENGTH "${prefix}" length)
        string(SUBSTRING "${target}" 0 ${length} head)
        if(head STREQUAL prefix)
          file(RELATIVE_PATH shown "${root}" "${source}")
          list(APPEND breaches "${shown}: #include \"${included}\" reaches up from ${folder}/ into ${prefix}")
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()

if(breaches)
  list(LENGTH breaches count)
  string(REPLACE ";" "\n  " listed "${breaches}")
  message(FATAL_ERROR "${count} include(s) reach a floor above their own:\n  ${listed}")
endif()
if(KELVARA_FLOOR_STAMP)
  file(TOUCH "${KELVARA_FLOOR_STAMP}")
endif()
