# The warnings of the project's own code, the same in every build: the native faces (GCC) and
# the browser face (emscripten's clang). Included by CMakeLists.txt and web/CMakeLists.txt.
option(QZ_WERROR "Treat warnings in the project's own code as errors" ON)
set(QZ_WARN -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # GCC 12 reports false -Wrestrict overlaps in std::string concatenation at -O3
  list(APPEND QZ_WARN -Wno-restrict)
elseif(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  # clang 14's coroutines are still in <experimental/coroutine>, which it marks deprecated
  list(APPEND QZ_WARN -Wno-deprecated-experimental-coroutine)
endif()
if(EMSCRIPTEN)
  # EM_ASM's JavaScript names the call's arguments $0, $1, ...
  list(APPEND QZ_WARN -Wno-dollar-in-identifier-extension)
endif()
if(QZ_WERROR)
  list(APPEND QZ_WARN -Werror)
endif()
