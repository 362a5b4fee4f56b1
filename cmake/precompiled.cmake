# Precompiled headers: the standard library and the JSON header are parsed once per target instead
# of once per source file (most sources reach nlohmann/json through the engine's state). A target that
# also uses the web server or GoogleTest adds those. KVR_PCH=OFF builds without them, to check that
# every file still includes what it uses.
option(KVR_PCH "Precompile the common headers" ON)

set(KVR_PCH_COMMON
  <algorithm> <array> <atomic> <chrono> <cstdint> <cstring> <filesystem> <fstream> <functional>
  <map> <memory> <mutex> <optional> <set> <sstream> <string> <string_view> <thread> <utility>
  <vector> <nlohmann/json.hpp>)

# kvr_precompile(<target> [WEB] [TESTS])
function(kvr_precompile target)
  if(NOT KVR_PCH)
    return()
  endif()
  cmake_parse_arguments(PCH "WEB;TESTS" "" "" ${ARGN})
  set(headers ${KVR_PCH_COMMON})
  if(PCH_WEB)
    list(APPEND headers <httplib.h>)
  endif()
  if(PCH_TESTS)
    list(APPEND headers <gtest/gtest.h> <gmock/gmock.h>)
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # Through a precompiled header g++ 12 no longer treats libstdc++ as a system header and reports
    # its known -Warray-bounds and -Wstringop-overflow false positives of std::string concatenation at -O2.
    target_compile_options(${target} PRIVATE -Wno-array-bounds -Wno-stringop-overflow)
  endif()
endfunction()
