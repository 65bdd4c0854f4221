# Shared flags for every target of ours. The C++ standard is set once, at the top level.
add_library(quillon_options INTERFACE)
target_compile_definitions(quillon_options INTERFACE
  QT_DISABLE_DEPRECATED_BEFORE=0x060400 QT_NO_CAST_FROM_BYTEARRAY QT_NO_URL_CAST_FROM_STRING
  QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_KEYWORDS)

if(MSVC)
  # Sources are UTF-8; __cplusplus tells the real standard only with /Zc:__cplusplus.
  target_compile_options(quillon_options INTERFACE /W4 /utf-8 /permissive- /Zc:__cplusplus)
  if(QUILLON_WERROR)
    target_compile_options(quillon_options INTERFACE /WX)
  endif()
  if(QUILLON_SANITIZE)
    target_compile_options(quillon_options INTERFACE /fsanitize=address)
  endif()
else()
  target_compile_options(quillon_options INTERFACE -Wall -Wextra -Wpedantic
    -Wshadow -Wold-style-cast -Woverloaded-virtual -Wnon-virtual-dtor -Wcast-qual)
  if(QUILLON_WERROR)
    target_compile_options(quillon_options INTERFACE -Werror)
  endif()
  if(QUILLON_SANITIZE)
    target_compile_options(quillon_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer)
    target_link_options(quillon_options INTERFACE -fsanitize=address,undefined)
  endif()
endif()
if(QUILLON_FUZZ)
  # Coverage instrumentation for our libraries; the fuzzer main comes with each fuzz target.
  target_compile_options(quillon_options INTERFACE -fsanitize=fuzzer-no-link)
endif()

# quillon_include_root(TARGET)
# Headers are spelled "folder/file.h" from the source root, which is the include root of every
# library (no links in the build tree: a Windows checkout cannot make them without a privilege).
# scripts/check_includes.py keeps the libraries' direction.
function(quillon_include_root target)
  get_target_property(_type ${target} TYPE)
  if(_type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
  else()
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  endif()
endfunction()

# quillon_add_test(NAME SOURCES src... LIBS lib... [SERIAL])
# One Qt Test binary NAME, run through tests/run_test.sh (own HOME/APPDATA). SERIAL makes
# CTest run it alone (it uses a shared resource such as a fixed port or the display).
# quillon_add_test(tst_x LIBS ...) without SOURCES takes tst_x.cpp of the calling folder.
function(quillon_add_test name)
  cmake_parse_arguments(PARSE_ARGV 1 _t "SERIAL" "" "SOURCES;LIBS")
  if(_t_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "quillon_add_test(${name}): unknown arguments ${_t_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT _t_SOURCES)
    set(_t_SOURCES ${name}.cpp)
  endif()
  add_executable(${name} ${_t_SOURCES})
  target_link_libraries(${name} PRIVATE quillon_testsupport Qt6::Test ${_t_LIBS})
  add_test(NAME ${name} COMMAND ${PROJECT_SOURCE_DIR}/tests/run_test.sh $<TARGET_FILE:${name}>)
  set_tests_properties(${name} PROPERTIES TIMEOUT 600)
  if(_t_SERIAL)
    set_tests_properties(${name} PROPERTIES RUN_SERIAL TRUE)
  endif()
endfunction()
