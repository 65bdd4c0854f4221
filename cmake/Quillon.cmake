# Shared flags for every target of ours.
add_library(quillon_options INTERFACE)
target_compile_features(quillon_options INTERFACE cxx_std_17)
target_compile_definitions(quillon_options INTERFACE
  QT_DISABLE_DEPRECATED_BEFORE=0x060400 QT_NO_CAST_FROM_BYTEARRAY QT_NO_URL_CAST_FROM_STRING)
target_compile_options(quillon_options INTERFACE -Wall -Wextra -Wpedantic)
if(QUILLON_WERROR)
  target_compile_options(quillon_options INTERFACE -Werror)
endif()
if(QUILLON_SANITIZE)
  target_compile_options(quillon_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer)
  target_link_options(quillon_options INTERFACE -fsanitize=address,undefined)
endif()
target_include_directories(quillon_options INTERFACE ${PROJECT_SOURCE_DIR})

# quillon_add_library(NAME DIR LIBS...): one static library from every source in DIR.
# A folder without sources yet gives an INTERFACE library, so dependants still link.
function(quillon_add_library name)
  file(GLOB _cpp CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB _h CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(_cpp)
    add_library(${name} STATIC ${_cpp} ${_h})
    target_link_libraries(${name} PUBLIC quillon_options ${ARGN})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE quillon_options ${ARGN})
  endif()
endfunction()

# Every tst_*.cpp in the calling folder becomes one test linking LIBS.
# A test whose source holds the line "// ctest: serial" runs alone.
function(quillon_add_tests)
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
  foreach(_t ${_tests})
    get_filename_component(_name ${_t} NAME_WE)
    add_executable(${_name} ${_t})
    target_link_libraries(${_name} PRIVATE quillon_testsupport Qt6::Test ${ARGN})
    add_test(NAME ${_name} COMMAND ${PROJECT_SOURCE_DIR}/tests/run_test.sh $<TARGET_FILE:${_name}>)
    set_tests_properties(${_name} PROPERTIES TIMEOUT 600)
    file(READ ${_t} _body)
    if(_body MATCHES "// ctest: serial")
      set_tests_properties(${_name} PROPERTIES RUN_SERIAL TRUE)
    endif()
  endforeach()
endfunction()

if(QUILLON_FUZZ)
  # Coverage instrumentation for our libraries; the fuzzer main comes with each fuzz target.
  target_compile_options(quillon_options INTERFACE -fsanitize=fuzzer-no-link)
endif()
