# Shared build rules: warnings, the GBK execution character set, sanitizers,
# and small helpers so that a folder's CMakeLists stays a few lines long.

add_compile_options(-Wall -Wextra)

# Source files are UTF-8; narrow literals become GBK bytes. Clang has no
# GBK execution character set, so the fuzz build (clang) keeps UTF-8
# literals: fuzzers check memory safety, never texts.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-finput-charset=UTF-8 -fexec-charset=GBK)
  add_compile_definitions(KELVARA_EXEC_CHARSET_GBK=1)
else()
  add_compile_definitions(KELVARA_EXEC_CHARSET_GBK=0)
endif()

add_compile_definitions(KELVARA_VERSION_MAJOR=${PROJECT_VERSION_MAJOR}
                        KELVARA_VERSION_MINOR=${PROJECT_VERSION_MINOR}
                        KELVARA_VERSION_PATCH=${PROJECT_VERSION_PATCH})

if(KELVARA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

if(KELVARA_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

if(KELVARA_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# kelvara_add_folder(DIR [GUI]): add a source folder once it has a CMakeLists.
function(kelvara_add_folder dir)
  if(ARGN STREQUAL "GUI" AND (NOT KELVARA_GUI OR KELVARA_FUZZ))
    return()
  endif()
  if(EXISTS ${CMAKE_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
  endif()
endfunction()

# kelvara_sources(VAR DIR...): the .cpp files of the given folders (not recursive).
function(kelvara_sources var)
  set(all)
  foreach(dir IN LISTS ARGN)
    file(GLOB found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
    list(APPEND all ${found})
  endforeach()
  set(${var} ${all} PARENT_SCOPE)
endfunction()

# kelvara_export_shim(TARGET SOURCE MAP): a shared library in the program
# folder, where the terminal loads it by its file name, that exports exactly
# the names of MAP over the crypto library (kelvara_crypto). --as-needed
# keeps out the libraries of the parts it does not call (the compiler adds it
# by itself only outside sanitizer builds).
function(kelvara_export_shim target source map)
  add_library(${target} SHARED ${source})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE kelvara_crypto)
  set_target_properties(${target} PROPERTIES
    PREFIX "" SUFFIX ".so"
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
    LINK_DEPENDS ${map})
  target_link_options(${target} PRIVATE
    -Wl,--as-needed -Wl,--version-script=${map} -Wl,--no-undefined-version)
endfunction()

# kelvara_test(NAME DIRS dir... LIBS lib... [QT]): one GoogleTest binary from
# every .cpp of the folders; tests run from the build folder with the
# offscreen platform for Qt.
function(kelvara_test name)
  cmake_parse_arguments(T "QT" "" "DIRS;LIBS" ${ARGN})
  kelvara_sources(srcs ${T_DIRS})
  list(FILTER srcs INCLUDE REGEX "\\.cpp$")
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    KELVARA_SOURCE_DIR="${CMAKE_SOURCE_DIR}" KELVARA_BINARY_DIR="${CMAKE_BINARY_DIR}")
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# The floors of the tree (cmake/CheckFloors.cmake): a build step that fails,
# naming the file and the include, when a source includes a folder above
# its own. The libraries it keeps apart wait for it (kelvara_floor_checked).
file(GLOB_RECURSE KELVARA_FLOOR_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/terminal/engine/*.h ${CMAKE_SOURCE_DIR}/terminal/engine/*.cpp
  ${CMAKE_SOURCE_DIR}/terminal/devices/*.h ${CMAKE_SOURCE_DIR}/terminal/devices/*.cpp
  ${CMAKE_SOURCE_DIR}/terminal/protocols/*.h ${CMAKE_SOURCE_DIR}/terminal/protocols/*.cpp
  ${CMAKE_SOURCE_DIR}/manager/*.h ${CMAKE_SOURCE_DIR}/manager/*.cpp
  ${CMAKE_SOURCE_DIR}/driver/*.h ${CMAKE_SOURCE_DIR}/driver/*.cpp ${CMAKE_SOURCE_DIR}/driver/*.c
  ${CMAKE_SOURCE_DIR}/Utility/*.h ${CMAKE_SOURCE_DIR}/Utility/*.cpp
  ${CMAKE_SOURCE_DIR}/sessionobjects/*.h ${CMAKE_SOURCE_DIR}/sessionobjects/*.cpp
  ${CMAKE_SOURCE_DIR}/crypto/*.h ${CMAKE_SOURCE_DIR}/crypto/*.cpp ${CMAKE_SOURCE_DIR}/crypto/*.c
  ${CMAKE_SOURCE_DIR}/platform/*.h ${CMAKE_SOURCE_DIR}/platform/*.cpp ${CMAKE_SOURCE_DIR}/platform/*.c)
set(KELVARA_FLOOR_STAMP ${CMAKE_BINARY_DIR}/floors.stamp)
add_custom_command(OUTPUT ${KELVARA_FLOOR_STAMP}
  COMMAND ${CMAKE_COMMAND} -DKELVARA_SOURCE_DIR=${CMAKE_SOURCE_DIR} -DKELVARA_FLOOR_STAMP=${KELVARA_FLOOR_STAMP}
          -P ${CMAKE_SOURCE_DIR}/cmake/CheckFloors.cmake
  DEPENDS ${KELVARA_FLOOR_SOURCES} ${CMAKE_SOURCE_DIR}/cmake/CheckFloors.cmake
  COMMENT "Checking that no include reaches a floor above its own")
add_custom_target(kelvara_floors DEPENDS ${KELVARA_FLOOR_STAMP})

# kelvara_floor_checked(TARGET...): the targets are built only once the
# floors hold.
function(kelvara_floor_checked)
  foreach(target IN LISTS ARGN)
    add_dependencies(${target} kelvara_floors)
  endforeach()
endfunction()
