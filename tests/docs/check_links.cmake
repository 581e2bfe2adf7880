# cmake -DSOURCE=<top of the tree> -P check_links.cmake
#
# The pages of docs/ point at each other and at the project's own sources
# (the examples name the player scene and the test that do the same in C++).
# Those pointers go stale when a page, a heading or a source file is renamed:
# every relative link must reach an existing page and, with #anchor, one of
# its headings, and every source path written as `folder/file.ext` must exist.
cmake_minimum_required(VERSION 3.25)
if(NOT DEFINED SOURCE)
  message(FATAL_ERROR "SOURCE is not set")
endif()

# The anchor that a Markdown renderer gives a heading: lower case, without
# punctuation, spaces as hyphens; a repeated one gets -1, -2, ...
function(heading_anchors page out_anchors)
  file(STRINGS ${page} lines REGEX "^#+ ")
  set(anchors "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^#+ +" "" title "${line}")
    string(TOLOWER "${title}" slug)
    string(REGEX REPLACE "[^a-z0-9 _-]" "" slug "${slug}")
    string(REPLACE " " "-" slug "${slug}")
    set(unique ${slug})
    set(n 0)
    while(unique IN_LIST anchors)
      math(EXPR n "${n} + 1")
      set(unique ${slug}-${n})
    endwhile()
    list(APPEND anchors ${unique})
  endforeach()
  set(${out_anchors} ${anchors} PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE pages ${SOURCE}/docs/*.md)
foreach(page IN LISTS pages)
  file(RELATIVE_PATH shown ${SOURCE} ${page})
  get_filename_component(folder ${page} DIRECTORY)
  file(READ ${page} text)

  # Square brackets and semicolons would upset CMake's lists: mark each link
  # target, then drop both before matching.
  string(REPLACE "](" "<link>(" marked "${text}")
  string(REGEX REPLACE "[][;]" " " marked "${marked}")
  string(REGEX MATCHALL "<link>\\([^)]+\\)" links "${marked}")
  foreach(link IN LISTS links)
    string(REGEX REPLACE "^<link>\\((.*)\\)$" "\\1" target "${link}")
    if(target MATCHES "^[a-z]+:")
      continue()
    endif()
    string(FIND "${target}" "#" hash)
    if(hash EQUAL -1)
      set(file_part "${target}")
      set(anchor "")
    else()
      string(SUBSTRING "${target}" 0 ${hash} file_part)
      math(EXPR after "${hash} + 1")
      string(SUBSTRING "${target}" ${after} -1 anchor)
    endif()
    if(file_part STREQUAL "")
      set(linked ${page})
    else()
      get_filename_component(linked ${folder}/${file_part} ABSOLUTE)
    endif()
    if(NOT EXISTS ${linked})
      message(SEND_ERROR "${shown}: the link (${target}) leads to no file")
      continue()
    endif()
    if(NOT anchor STREQUAL "")
      heading_anchors(${linked} anchors)
      if(NOT anchor IN_LIST anchors)
        message(SEND_ERROR "${shown}: the link (${target}) names no heading of its page")
      endif()
    endif()
  endforeach()

  string(REGEX MATCHALL "`(player|tests|scripts|sprite|html|host|emulator|platform|cmake)/[A-Za-z0-9_./-]+\\.(cpp|h|sh|cmake)`"
         paths "${text}")
  foreach(quoted IN LISTS paths)
    string(REPLACE "`" "" path "${quoted}")
    if(NOT EXISTS ${SOURCE}/${path})
      message(SEND_ERROR "${shown}: ${path} does not exist in the tree")
    endif()
  endforeach()
endforeach()
