# cmake -DDOCGEN=... -DDOCS=... -DKESTRUNE=... -DMORVANE=... -DWORK=... -P check_catches_drift.cmake
#
# Makes one kind of drift at a time in a fresh copy of docs/ and requires
# torv-docgen --check to fail and name it, with the command that regenerates.
# Drift in a generated table must then be mended by --write, back to the
# committed page byte for byte; drift in the prose must not be "mended" by
# --write, which leaves prose alone and keeps failing.
cmake_minimum_required(VERSION 3.25)
foreach(variable DOCGEN DOCS KESTRUNE MORVANE WORK)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "${variable} is not set")
  endif()
endforeach()

function(run_docgen mode folder out_result out_text)
  execute_process(
    COMMAND ${DOCGEN} ${mode} ${folder} ${KESTRUNE} ${MORVANE}
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
  set(${out_result} ${result} PARENT_SCOPE)
  set(${out_text} "${output}" PARENT_SCOPE)
endfunction()

function(fail name why text)
  message(SEND_ERROR "case ${name}: ${why}\n--- torv-docgen said:\n${text}")
endfunction()

# A fresh copy of the committed pages for one case.
function(fresh_copy name out_folder)
  set(folder ${WORK}/${name})
  file(REMOVE_RECURSE ${folder})
  file(MAKE_DIRECTORY ${folder})
  file(GLOB pages ${DOCS}/*.md)
  file(COPY ${pages} DESTINATION ${folder})
  set(${out_folder} ${folder} PARENT_SCOPE)
endfunction()

# Checks a copy that holds one drift: --check exits 1 and says `expected`
# and how to regenerate; then --write mends it or, for prose, does not.
function(expect_caught name folder page expected mended_by_write)
  run_docgen(--check ${folder} result text)
  if(NOT result EQUAL 1)
    fail(${name} "--check exited ${result}, not 1" "${text}")
    return()
  endif()
  string(FIND "${text}" "${expected}" at)
  if(at EQUAL -1)
    fail(${name} "--check did not say \"${expected}\"" "${text}")
  endif()
  string(FIND "${text}" "--write ${folder} ${KESTRUNE} ${MORVANE}" at)
  if(at EQUAL -1)
    fail(${name} "--check did not print the command that regenerates" "${text}")
  endif()

  run_docgen(--write ${folder} result text)
  if(mended_by_write)
    if(NOT result EQUAL 0)
      fail(${name} "--write exited ${result}, not 0" "${text}")
      return()
    endif()
    file(READ ${DOCS}/${page} committed)
    file(READ ${folder}/${page} written)
    if(NOT committed STREQUAL written)
      fail(${name} "--write did not give back the committed ${page}" "${text}")
    endif()
  else()
    if(NOT result EQUAL 1)
      fail(${name} "--write exited ${result} on drift in the prose, not 1" "${text}")
    endif()
    run_docgen(--check ${folder} result text)
    if(NOT result EQUAL 1)
      fail(${name} "after --write, --check exited ${result}, not 1" "${text}")
    endif()
  endif()
endfunction()

# drift_case(name page old new expected mended_by_write): replaces the text
# `old`, which must occur in the page, by `new`.
function(drift_case name page old new expected mended_by_write)
  fresh_copy(${name} folder)
  file(READ ${folder}/${page} text)
  string(FIND "${text}" "${old}" at)
  if(at EQUAL -1)
    message(SEND_ERROR "case ${name}: ${page} does not hold \"${old}\"; the case is out of date")
    return()
  endif()
  string(REPLACE "${old}" "${new}" text "${text}")
  file(WRITE ${folder}/${page} "${text}")
  expect_caught(${name} ${folder} ${page} "${expected}" ${mended_by_write})
endfunction()

# The committed pages themselves pass, and --write leaves them as they are.
fresh_copy(in_sync folder)
run_docgen(--check ${folder} result text)
if(NOT result EQUAL 0)
  fail(in_sync "--check exited ${result} on the committed pages" "${text}")
endif()

# Generated tables: a record, a default, an observed rule, the key table.
drift_case(property_type_changed SpriteSurface.md
  "| 1 | `FrameSpeed` | `Integer` |" "| 1 | `FrameSpeed` | `Boolean` |"
  "block SpriteSurface.properties differs" TRUE)
drift_case(default_changed HTMLViewerZQT.md
  "| `ScollbarH` | `Integer` | read/write | direct | setter | 2 |"
  "| `ScollbarH` | `Integer` | read/write | direct | setter | 0 |"
  "+ | 1 | `ScollbarH` | `Integer` | read/write | direct | setter | 2 |" TRUE)
drift_case(method_row_missing SpriteSurface.md
  "| 6 | `KeyTest(KeyCode as Integer) as Boolean` | `KeyCode` as Integer | Boolean |\n" ""
  "+ | 6 | `KeyTest(KeyCode as Integer) as Boolean`" TRUE)
drift_case(declaration_respelled HistoryZQT.md
  "`CanGoBack as boolean`" "`CanGoBack as Boolean`"
  "block HistoryZQT.methods differs" TRUE)
drift_case(interval_changed SpriteSurface.md
  "| 2 | 33 |" "| 2 | 32 |"
  "block SpriteSurface.intervals differs" TRUE)
drift_case(key_code_changed SpriteSurface.md
  "| 123 | Left arrow |" "| 132 | Left arrow |"
  "block SpriteSurface.keys differs" TRUE)
drift_case(global_answer_changed GlobalFunctions.md
  "| Integer | 0 |" "| Integer | 1 |"
  "block GlobalFunctions.functions differs" TRUE)
drift_case(index_row_missing README.md
  "| Kestrune | class `Sprite` | [Sprite](Sprite.md) |\n" ""
  "block plugins.index differs" TRUE)

# Markers: a block without its place, a block nothing generates.
drift_case(block_marker_missing HistoryZQT.md
  "<!-- generated:HistoryZQT.methods -->\n" ""
  "has no block HistoryZQT.methods" FALSE)
drift_case(unknown_block Sprite.md
  "## Methods\n" "## Methods\n\n<!-- generated:Sprite.colours -->\n<!-- end generated -->\n"
  "has a block Sprite.colours that no plug-in generates" FALSE)

# Prose: a member without its section, a section without its member.
drift_case(section_missing SpriteSurface.md
  "### `ScrollX`\n" ""
  "does not describe ScrollX" FALSE)
drift_case(event_section_missing SpriteSurface.md
  "### `Collision`\n" "### Collisions\n"
  "does not describe Collision" FALSE)
drift_case(section_unregistered SpriteSurface.md
  "### `Run`\n" "### `Rewind`\n\nGone.\n\n### `Run`\n"
  "describes Rewind under \"## Methods\", which is not registered" FALSE)

# A page that is not there at all.
fresh_copy(page_missing folder)
file(REMOVE ${folder}/GlobalFunctions.md)
run_docgen(--check ${folder} result text)
string(FIND "${text}" "GlobalFunctions.md is missing" at)
if(NOT result EQUAL 1 OR at EQUAL -1)
  fail(page_missing "--check exited ${result} without naming the missing page" "${text}")
endif()
