# Warnings and sanitizers shared by every target of the project.
add_library(torv_options INTERFACE)
target_compile_options(torv_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wno-missing-field-initializers)
target_include_directories(torv_options INTERFACE ${PROJECT_SOURCE_DIR})
# scripts/test.sh builds with this on: a new warning fails the run.
option(TORV_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" OFF)
if(TORV_WARNINGS_AS_ERRORS)
  target_compile_options(torv_options INTERFACE -Werror)
endif()

if(TORV_SANITIZE)
  set(TORV_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined
      -fno-omit-frame-pointer)
  # Hosts call the record functions through pointers of their own making (the
  # emulator through one word-sized signature for all of them), and the
  # plug-ins call the program's event handlers the same way: clang's
  # function-type check would stop at every such call across the boundary.
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    list(APPEND TORV_SANITIZER_FLAGS -fno-sanitize=function)
  endif()
  add_compile_options(${TORV_SANITIZER_FLAGS})
  add_link_options(${TORV_SANITIZER_FLAGS})
endif()
