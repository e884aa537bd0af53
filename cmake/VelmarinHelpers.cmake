# Compile settings shared by every target of the project, and the helpers that
# add libraries and tests with them.

add_library(velmarin_compile_options INTERFACE)
target_compile_features(velmarin_compile_options INTERFACE cxx_std_20)
target_compile_options(velmarin_compile_options INTERFACE -Wall -Wextra -Wpedantic)
if(VELMARIN_SANITIZE)
  target_compile_options(velmarin_compile_options INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(velmarin_compile_options INTERFACE -fsanitize=address,undefined)
endif()

# velmarin_add_library(NAME SOURCES ... [DEPS ...])
# One library per layer; headers are included as "layer/Header.h" from src/.
function(velmarin_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(${name} PUBLIC velmarin_compile_options ${ARG_DEPS})
endfunction()

# velmarin_add_test(NAME SOURCES ... [DEPS ...] [ENV ...])
# A GoogleTest program registered with CTest case by case.
function(velmarin_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;ENV;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
  target_link_libraries(${name} PRIVATE velmarin_compile_options GTest::gtest GTest::gtest_main
                                        ${ARG_DEPS})
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "${ARG_ENV}" LABELS "${ARG_LABELS}")
endfunction()
