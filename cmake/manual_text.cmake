# Run by the Windows build: the manual page of the Windows program as plain
# text. PROGRAM (velnaro-manual.exe) writes the page under RUNNER (the
# build's wine-run), MAN renders it 80 columns wide, and the text is written
# to OUTPUT. The page and the completion the program also writes are left in
# a folder beside OUTPUT.
get_filename_component(folder ${OUTPUT} DIRECTORY)
set(work ${folder}/velnaro-manual)
file(MAKE_DIRECTORY ${work})
# The Windows program is given the Linux paths on the drive Wine maps the
# file system to; the Wine server it may start gets none of the build's
# output, which it would hold open while it lives.
file(REMOVE ${work}/velnaro.1)
execute_process(COMMAND ${RUNNER} ${PROGRAM} Z:${work}/velnaro.1 Z:${work}/velnaro.bash
                INPUT_FILE /dev/null OUTPUT_FILE ${work}/wine.out ERROR_FILE ${work}/wine.err
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT EXISTS ${work}/velnaro.1)
  file(READ ${work}/wine.err err)
  message(FATAL_ERROR "velnaro-manual.exe under Wine failed (${rc}):\n${err}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env MANWIDTH=80 LC_ALL=C.UTF-8 --unset=MANPAGER
                        --unset=PAGER ${MAN} -l ${work}/velnaro.1
                INPUT_FILE /dev/null OUTPUT_VARIABLE text ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR text STREQUAL "")
  message(FATAL_ERROR "man -l ${work}/velnaro.1 failed (${rc}):\n${err}")
endif()
file(WRITE ${OUTPUT} "${text}")
