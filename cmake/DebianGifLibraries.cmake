# giflib and libimagequant compiled from Debian's own sources, for the
# Windows player: Debian builds neither for MinGW, and the Windows player's
# GIFs are to be the Linux player's, made by the same code.  The sources are
# unpacked under the build folder by scripts/debian-gif-sources.sh, at the
# versions of the installed libgif-dev and libimagequant-dev.
#
# Defines the static libraries torv_giflib and torv_imagequant.

set(TORV_DEBIAN_SOURCES ${CMAKE_BINARY_DIR}/debian-sources)
execute_process(
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/../scripts/debian-gif-sources.sh ${TORV_DEBIAN_SOURCES}
  RESULT_VARIABLE torv_debian_sources_result)
if(NOT torv_debian_sources_result EQUAL 0)
  message(FATAL_ERROR "cannot unpack Debian's sources of giflib and libimagequant")
endif()

set(torv_giflib_folder ${TORV_DEBIAN_SOURCES}/giflib)
add_library(torv_giflib STATIC
  ${torv_giflib_folder}/dgif_lib.c
  ${torv_giflib_folder}/egif_lib.c
  ${torv_giflib_folder}/gif_err.c
  ${torv_giflib_folder}/gif_hash.c
  ${torv_giflib_folder}/gifalloc.c
  ${torv_giflib_folder}/openbsd-reallocarray.c)
target_include_directories(torv_giflib SYSTEM PUBLIC ${torv_giflib_folder})
# Not our code: its own warnings are not ours to mend.
target_compile_options(torv_giflib PRIVATE -w)

# Debian's amd64 build: -O3, the SSE path (configure --enable-sse).  Its
# OpenMP is left out: the player quantises on one thread.
set(torv_imagequant_folder ${TORV_DEBIAN_SOURCES}/libimagequant)
add_library(torv_imagequant STATIC
  ${torv_imagequant_folder}/libimagequant.c
  ${torv_imagequant_folder}/blur.c
  ${torv_imagequant_folder}/kmeans.c
  ${torv_imagequant_folder}/mediancut.c
  ${torv_imagequant_folder}/mempool.c
  ${torv_imagequant_folder}/nearest.c
  ${torv_imagequant_folder}/pam.c)
target_include_directories(torv_imagequant SYSTEM PUBLIC ${torv_imagequant_folder})
# msvcrt's qsort is not stable: equal colours would fall in another order
# than under glibc's, and the tables would differ.
add_library(torv_stable_qsort STATIC ${CMAKE_CURRENT_LIST_DIR}/../player/stable_qsort.c)
target_link_libraries(torv_imagequant PRIVATE torv_stable_qsort)
target_compile_definitions(torv_imagequant PRIVATE NDEBUG USE_SSE=1 qsort=torv_stable_qsort)
# USE_SSE needs the SSE2 intrinsics whatever flags the build folder was
# first configured with.
target_compile_options(torv_imagequant PRIVATE -std=c99 -O3 -fno-math-errno -funroll-loops
  -fexcess-precision=fast -msse2 -mfpmath=sse -w)
