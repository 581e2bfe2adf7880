# Warnings and sanitizers shared by every target of the project.
add_library(torv_options INTERFACE)
target_compile_options(torv_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wno-missing-field-initializers)
target_include_directories(torv_options INTERFACE ${PROJECT_SOURCE_DIR})

if(TORV_SANITIZE)
  set(TORV_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined
      -fno-omit-frame-pointer)
  add_compile_options(${TORV_SANITIZER_FLAGS})
  add_link_options(${TORV_SANITIZER_FLAGS})
endif()
