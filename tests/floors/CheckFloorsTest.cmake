# The floor check on small trees, one per case: the including source, the
# header it includes (made, so the include resolves), and whether the check
# must fail naming the including file.
#   cmake -DKELVARA_FLOOR_CHECK=<CheckFloors.cmake> -DKELVARA_WORK_DIR=<dir> -P CheckFloorsTest.cmake

cmake_minimum_required(VERSION 3.25)

# what | including source | include as written | header made | fails
set(cases
  "the core names the road by its tree path|terminal/engine/core/Reply.cpp|terminal/engine/road/HostRoad.h|terminal/engine/road/HostRoad.h|1"
  "a road header reaches the session by a relative path|terminal/engine/road/AuxPorts.h|../session/Engine.h|terminal/engine/session/Engine.h|1"
  "the core reaches the session from a C file|terminal/engine/core/Table.c|terminal/engine/session/Engine.h|terminal/engine/session/Engine.h|1"
  "the road reaches the program|terminal/engine/road/HostRoad.cpp|terminal/app/KelvEngine.h|terminal/app/KelvEngine.h|1"
  "the platform reaches the settings from a subfolder|platform/qt/Text.cpp|sessionobjects/settingdata/SessionParams.h|sessionobjects/settingdata/SessionParams.h|1"
  "a platform stand-in reaches crypto|platform/stand-ins/LptgateApi.cpp|crypto/Rsa.h|crypto/Rsa.h|1"
  "crypto reaches the settings|crypto/Rsa.cpp|Utility/Strings.h|Utility/Strings.h|1"
  "the settings reach the engine|sessionobjects/settingdata/Catalogue.cpp|terminal/engine/core/ScreenCell.h|terminal/engine/core/ScreenCell.h|1"
  "the device units reach the protocol layer|terminal/devices/ComUnits.cpp|terminal/protocols/ProtocolLayer.h|terminal/protocols/ProtocolLayer.h|1"
  "the port driver reaches the settings|driver/Lptgate.cpp|sessionobjects/settingdata/SessionParams.h|sessionobjects/settingdata/SessionParams.h|1"
  "the session takes the road and the core|terminal/engine/session/Engine.h|terminal/engine/road/RoadEngine.h|terminal/engine/road/RoadEngine.h|0"
  "the core takes a sibling by its name|terminal/engine/core/Parser.cpp|ParserStates.h|terminal/engine/core/ParserStates.h|0"
  "the core takes the settings and the platform|terminal/engine/core/Screen.cpp|sessionobjects/settingdata/SessionParams.h|sessionobjects/settingdata/SessionParams.h|0"
  "crypto takes the platform|crypto/Rsa.cpp|platform/Random.h|platform/Random.h|0"
  "a header outside the tree|terminal/engine/core/Parser.cpp|vector|-|0"
  "a name that only looks like a floor above|terminal/engine/core/Parser.cpp|terminal/engine/roadmap.h|terminal/engine/roadmap.h|0"
)

set(failures "")
set(index 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 what)
  list(GET fields 1 source)
  list(GET fields 2 included)
  list(GET fields 3 header)
  list(GET fields 4 fails)
  math(EXPR index "${index} + 1")
  set(tree "${KELVARA_WORK_DIR}/${index}")
  file(REMOVE_RECURSE "${tree}")
  if(NOT header STREQUAL "-")
    file(WRITE "${tree}/${header}" "#pragma once\n")
  endif()
  file(WRITE "${tree}/${source}" "#include <cstdint>\n#include \"${included}\"\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DKELVARA_SOURCE_DIR=${tree} -P ${KELVARA_FLOOR_CHECK}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(fails)
    if(result EQUAL 0)
      list(APPEND failures "${what}: the check passed")
    elseif(NOT output MATCHES "${source}: #include \"${included}\"")
      list(APPEND failures "${what}: the check did not name ${source} and its include:\n${output}")
    endif()
  elseif(NOT result EQUAL 0)
    list(APPEND failures "${what}: the check failed:\n${output}")
  endif()
endforeach()

if(failures)
  string(REPLACE ";" "\n" listed "${failures}")
  message(FATAL_ERROR "${listed}")
endif()
