# The installed tree, staged with DESTDIR in a folder outside the build and
# source trees and run there. One step per run (-DSTEP=...):
#   stage      install the build into STAGE/tree (prefix /opt/velnaro)
#   identify   the installed program identifies the embedded default as the
#              build's program does, loading no file of the build or source
#              tree; a copy of the tree moved elsewhere does too, and without
#              its default machine it says where it looked; the installed
#              core has no crash on request (only its test variant has)
#   consumer   tests/consumer builds against the tree (CONSUMER_WITH:
#              find_package or pkg-config) and runs
#   package    cpack makes the package, and its contents are checked
#   cleanup    removes the stage
# Given: STEP, STAGE, BUILD_DIR, SOURCE_DIR, SYSTEM (Linux or Windows), LIBDIR
# (the library folder below the prefix), and
# for the consumer TOOLCHAIN, BUILD_TYPE, GENERATOR, and CONSUMER_CXX_FLAGS
# and CONSUMER_LINK_FLAGS where the build's own flags must be given.
cmake_minimum_required(VERSION 3.25)

set(prefix /opt/velnaro)
set(tree ${STAGE}/tree${prefix})

function(fail)
  string(JOIN "" text ${ARGN})
  message(FATAL_ERROR "${text}")
endfunction()

# Runs a program of the tree with nothing of the caller's environment, from
# a folder of the stage, on Windows through the build's Wine runner.
function(run_clean out_rc out_stdout out_stderr)
  cmake_parse_arguments(R "" "HOME" "ENV;COMMAND" ${ARGN})
  file(MAKE_DIRECTORY ${STAGE}/elsewhere ${R_HOME})
  if(SYSTEM STREQUAL "Windows")
    set(command ${BUILD_DIR}/wine-run ${R_COMMAND})
  else()
    set(command env -i HOME=${R_HOME} ${R_ENV} ${R_COMMAND})
  endif()
  execute_process(COMMAND ${command} WORKING_DIRECTORY ${STAGE}/elsewhere RESULT_VARIABLE rc
                  OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr)
  set(${out_rc} "${rc}" PARENT_SCOPE)
  set(${out_stdout} "${stdout}" PARENT_SCOPE)
  set(${out_stderr} "${stderr}" PARENT_SCOPE)
endfunction()

# Why the installed core could be told to fail, or nothing: the crash on
# request of its test variant (the signal names it takes, which the
# variant's file holds, so the look is not in vain) must not be in its file,
# and the installed program sending the variant's option
# (KCM_CMD_CORE_CONFIGURE, option 7) must be refused with KCM_ERR_SELECTOR.
# `run` is the command line that starts the installed program.
function(core_fault_problem out_problem core run)
  set(problem "")
  foreach(file ${BUILD_DIR}/bin/FXCORE.dll ${core})
    set(found "")
    foreach(name SIGSEGV SIGABRT)
      file(STRINGS ${file} hits LIMIT_COUNT 1 REGEX ${name})
      if(hits)
        list(APPEND found ${name})
      endif()
    endforeach()
    list(JOIN found ", " named)
    if(file STREQUAL core AND found)
      set(problem "the installed ${core} holds the test variant's crash on request (${named})")
    elseif(NOT file STREQUAL core AND NOT found STREQUAL "SIGSEGV;SIGABRT")
      set(problem "the test variant ${file} lacks the signal names the look for its crash on "
                  "request takes (it holds: ${named}): that look finds nothing")
    endif()
  endforeach()
  if(NOT problem)
    execute_process(COMMAND ${run} send QKCMCORE 0x80001101 --param 7 --value 1 --data SIGSEGV
                    WORKING_DIRECTORY ${STAGE} RESULT_VARIABLE rc OUTPUT_VARIABLE out
                    ERROR_VARIABLE err)
    if(NOT rc EQUAL 1 OR NOT out MATCHES "\nStatus: +5 \\(KCM_ERR_SELECTOR\\)\n")
      set(problem "the installed core took the test variant's crash option (status ${rc}):\n"
                  "${out}${err}")
    endif()
  endif()
  string(JOIN "" problem ${problem})
  set(${out_problem} "${problem}" PARENT_SCOPE)
endfunction()

function(expect_no_build_paths what text)
  foreach(folder ${BUILD_DIR} ${SOURCE_DIR})
    string(FIND "${text}" "${folder}/" at)
    if(NOT at EQUAL -1)
      fail("${what} names ${folder}, which the installed tree must not reach:\n${text}")
    endif()
  endforeach()
endfunction()

if(STEP STREQUAL "stage")
  file(REMOVE_RECURSE ${STAGE})
  execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${STAGE}/tree
                          ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    fail("cmake --install failed (${rc}):\n${out}")
  endif()
  if(SYSTEM STREQUAL "Windows")
    set(expected bin/velnaro.exe bin/QKCMCORE.DLL bin/VELNARO.dll bin/riradavi.dll
                 bin/QZSAMPLE.dll bin/README.md bin/velnaro.reg bin/velnaro.txt
                 ${LIBDIR}/libvelnaro_platform.a)
  else()
    set(expected bin/velnaro ${LIBDIR}/velnaro/velnaro ${LIBDIR}/velnaro/QKCMCORE.DLL
                 ${LIBDIR}/velnaro/VELNARO.dll ${LIBDIR}/velnaro/riradavi.dll
                 ${LIBDIR}/velnaro/QZSAMPLE.dll ${LIBDIR}/libvelnaro_platform.so
                 ${LIBDIR}/pkgconfig/velnaro.pc share/doc/velnaro/README.md
                 share/doc/velnaro/copyright share/doc/velnaro/changelog.gz
                 share/man/man1/velnaro.1.gz share/bash-completion/completions/velnaro)
  endif()
  list(APPEND expected ${LIBDIR}/libvelnaro_sysinfo.a ${LIBDIR}/cmake/velnaro/velnaroConfig.cmake
       include/velnaro/sysinfo/text_fields.h include/velnaro/cpu/cpu_names.h
       include/velnaro/platform/types.h share/velnaro/machines/sample/smbios.bin
       share/velnaro/machines/sample/registry.reg)
  foreach(file ${expected})
    if(NOT EXISTS ${tree}/${file})
      fail("the installed tree lacks ${file}:\n${out}")
    endif()
  endforeach()
  # Only what a user of the program or the library needs: no test program,
  # no fixture module, no private header of the platform's backends, no
  # test seam.
  file(GLOB_RECURSE installed RELATIVE ${tree} ${tree}/*)
  foreach(file ${installed})
    if(file MATCHES "_test|/FX[A-Z]+\\.dll$|/PLT|platform/(posix|win32|common)/|platform/testing\\.h$|gtest|samplegen")
      fail("the installed tree holds ${file}, which is no part of an installation")
    endif()
    # A seam is a setter of a provider, a denial or a fault; only tests
    # install one.
    if(file MATCHES "\\.h$")
      file(STRINGS ${tree}/${file} seams REGEX "Set[A-Za-z]*(Provider|Denial|Fault)\\(|ScopedSeam")
      if(seams)
        string(REGEX MATCH "Set[A-Za-z]*(Provider|Denial|Fault)|ScopedSeam" seam "${seams}")
        fail("the installed ${file} declares a test seam: ${seam}")
      endif()
    endif()
  endforeach()

  if(NOT SYSTEM STREQUAL "Windows")
    # One file of each library and module: no name is found twice in the
    # tree, as a copy or as a link (the program and its modules name the
    # platform library in the library folder itself).
    set(seen)
    foreach(file ${installed})
      get_filename_component(name ${file} NAME)
      if(name MATCHES "\\.(so|dll|DLL)$")
        list(FIND seen ${name} at)
        if(NOT at EQUAL -1)
          fail("the installed tree holds ${name} twice, the second time as ${file}")
        endif()
        list(APPEND seen ${name})
      endif()
    endforeach()
    # The pkg-config file names the prefix plainly, however it was given.
    foreach(given /opt/velnaro "/opt/velnaro/" "/opt//velnaro/." "/opt/other/../velnaro")
      if(given STREQUAL "/opt/velnaro")
        set(pc ${tree}/${LIBDIR}/pkgconfig/velnaro.pc)
      else()
        file(REMOVE_RECURSE ${STAGE}/pc)
        execute_process(
          COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${STAGE}/pc ${CMAKE_COMMAND}
                  -DCMAKE_INSTALL_PREFIX=${given} -DVELNARO_PC_TEMPLATE=${BUILD_DIR}/velnaro.pc.in
                  -DVELNARO_PC_FOLDER=${LIBDIR}/pkgconfig -P ${SOURCE_DIR}/cmake/install_pkgconfig.cmake
          RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
        set(pc ${STAGE}/pc/opt/velnaro/${LIBDIR}/pkgconfig/velnaro.pc)
        if(NOT rc EQUAL 0 OR NOT EXISTS ${pc})
          fail("writing velnaro.pc for the prefix \"${given}\" failed (${rc}):\n${out}")
        endif()
      endif()
      file(READ ${pc} text)
      string(FIND "${text}" "prefix=/opt/velnaro\nlibdir=\${prefix}/${LIBDIR}\n" at)
      if(NOT at EQUAL 0 OR text MATCHES "pcfiledir|/\\.")
        fail("for the prefix \"${given}\" velnaro.pc says:\n${text}")
      endif()
    endforeach()
    file(REMOVE_RECURSE ${STAGE}/pc)
  endif()

elseif(STEP STREQUAL "identify" AND SYSTEM STREQUAL "Windows")
  # The machine is the Wine machine: its registry gets the installed keys
  # and settings naming the installed sample's tables, and loses them again.
  set(wine ${BUILD_DIR}/wine-run)
  execute_process(COMMAND ${wine} reg query "HKLM\\Software\\Orvanta" RESULT_VARIABLE rc
                  OUTPUT_QUIET ERROR_QUIET)
  if(rc EQUAL 0)
    fail("the Wine machine has HKLM\\Software\\Orvanta already; this test would change it")
  endif()
  set(sample ${tree}/share/velnaro/machines/sample)
  string(REPLACE "/" "\\\\" smbios "Z:${sample}/smbios.bin")
  string(REPLACE "/" "\\\\" firmware "Z:${sample}/firmware.bin")
  file(WRITE ${STAGE}/settings.reg
       "REGEDIT4\r\n\r\n"
       "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvanta\\Kelmora\\CMModule\\QKCMCORE]\r\n"
       "\"SmbiosDump\"=\"${smbios}\"\r\n\r\n"
       "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvanta\\Kelmora\\CMModule\\VELNARO]\r\n"
       "\"FirmwareImage\"=\"${firmware}\"\r\n")
  set(problem "")
  foreach(reg ${tree}/bin/velnaro.reg ${STAGE}/settings.reg)
    execute_process(COMMAND ${wine} regedit /S ${reg} RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
  endforeach()
  run_clean(rc want want_err COMMAND ${BUILD_DIR}/bin/velnaro.exe identify)
  if(NOT rc EQUAL 0)
    set(problem "the build's velnaro.exe identify failed (${rc}):\n${want}${want_err}")
  else()
    execute_process(COMMAND ${CMAKE_COMMAND} -E env WINEDEBUG=+loaddll ${wine}
                            ${tree}/bin/velnaro.exe identify
                    WORKING_DIRECTORY ${STAGE} RESULT_VARIABLE rc OUTPUT_VARIABLE got
                    ERROR_VARIABLE got_err)
    if(NOT rc EQUAL 0 OR NOT got STREQUAL want)
      set(problem "the installed velnaro.exe identify (status ${rc}) printed\n${got}${got_err}\n"
                  "where the build's printed\n${want}")
    endif()
    # Every module of the program's own that the system loaded lies in the
    # installed tree.
    string(TOLOWER "${got_err}" trace)
    string(REPLACE "/" "\\\\" tree_path "z:${tree}/bin/")
    string(TOLOWER "${tree_path}" tree_path)
    foreach(module velnaro.exe qkcmcore.dll velnaro.dll riradavi.dll)
      string(FIND "${trace}" "loaded l\"${tree_path}${module}\"" at)
      if(at EQUAL -1 AND NOT problem)
        set(problem "the installed ${module} was not loaded:\n${got_err}")
      endif()
    endforeach()
    string(REGEX MATCHALL "loaded l\"[^\"]+\" at [0-9a-f]+: native" natives "${trace}")
    foreach(native ${natives})
      string(FIND "${native}" "${tree_path}" at)
      if(NOT at EQUAL 9 AND NOT problem)
        set(problem "a module from outside the installed tree was loaded: ${native}")
      endif()
    endforeach()
  endif()
  if(NOT problem)
    core_fault_problem(problem ${tree}/bin/QKCMCORE.DLL "${wine};${tree}/bin/velnaro.exe")
  endif()
  execute_process(COMMAND ${wine} reg delete "HKLM\\Software\\Orvanta" /f OUTPUT_QUIET ERROR_QUIET)
  if(problem)
    fail("${problem}")
  endif()

elseif(STEP STREQUAL "identify")
  if(SYSTEM STREQUAL "Windows")
    set(built ${BUILD_DIR}/bin/velnaro.exe)
    set(installed ${tree}/bin/velnaro.exe)
  else()
    set(built ${BUILD_DIR}/bin/velnaro)
    set(installed ${tree}/bin/velnaro)
  endif()
  run_clean(rc want want_err HOME ${STAGE}/home-build COMMAND ${built} identify)
  if(NOT rc EQUAL 0)
    fail("the build's velnaro identify failed (${rc}):\n${want}${want_err}")
  endif()

  file(REMOVE_RECURSE ${STAGE}/loader)
  file(MAKE_DIRECTORY ${STAGE}/loader)
  run_clean(rc got got_err HOME ${STAGE}/home-installed
            ENV LD_DEBUG=files LD_DEBUG_OUTPUT=${STAGE}/loader/files COMMAND ${installed} identify)
  if(NOT rc EQUAL 0 OR NOT got STREQUAL want)
    fail("the installed velnaro identify (status ${rc}) printed\n${got}${got_err}\n"
         "where the build's printed\n${want}")
  endif()

  if(NOT SYSTEM STREQUAL "Windows")
    # Every file the loader mapped, the modules the platform loaded among
    # them, is the system's or the installed tree's.
    file(GLOB traces ${STAGE}/loader/files.*)
    set(loaded)
    foreach(trace ${traces})
      file(STRINGS ${trace} lines REGEX "calling init: |dynamically loaded by")
      foreach(line ${lines})
        # One pattern at a time: a failed match clears the other's result.
        set(path "")
        if(line MATCHES "calling init: (.+)$")
          set(path "${CMAKE_MATCH_1}")
        elseif(line MATCHES "file=([^ ]+) ")
          set(path "${CMAKE_MATCH_1}")
        endif()
        if(path)
          get_filename_component(real "${path}" REALPATH)
          list(APPEND loaded ${real})
        endif()
      endforeach()
    endforeach()
    list(REMOVE_DUPLICATES loaded)
    string(JOIN "\n" loaded_text ${loaded})
    expect_no_build_paths("the loader's trace" "${loaded_text}\n")
    foreach(file ${LIBDIR}/velnaro/velnaro ${LIBDIR}/velnaro/QKCMCORE.DLL
                 ${LIBDIR}/velnaro/VELNARO.dll ${LIBDIR}/velnaro/riradavi.dll
                 ${LIBDIR}/velnaro/QZSAMPLE.dll ${LIBDIR}/libvelnaro_platform.so)
      get_filename_component(real ${tree}/${file} REALPATH)
      if(NOT real IN_LIST loaded AND NOT file STREQUAL "${LIBDIR}/velnaro/velnaro")
        fail("the installed ${file} was not loaded; the loader mapped:\n${loaded_text}")
      endif()
    endforeach()

    core_fault_problem(problem ${tree}/${LIBDIR}/velnaro/QKCMCORE.DLL
                       "env;-i;HOME=${STAGE}/home-installed;${installed}")
    if(problem)
      fail("${problem}")
    endif()

    # The machine it served is the installed default.
    run_clean(rc json json_err HOME ${STAGE}/home-installed COMMAND ${installed} identify --json)
    string(JSON served ERROR_VARIABLE json_error GET "${json}" prefix)
    if(NOT served STREQUAL "${tree}/share/velnaro/machines/sample")
      fail("the installed program served the machine \"${served}\", not its own default:\n"
           "${json}${json_err}")
    endif()
    file(GLOB_RECURSE logs ${STAGE}/home-installed/*.log)
    foreach(log ${logs})
      file(READ ${log} text)
      expect_no_build_paths("the installed program's log ${log}" "${text}")
    endforeach()

    # A copy of the tree elsewhere finds its own parts...
    file(REMOVE_RECURSE ${STAGE}/moved)
    file(MAKE_DIRECTORY ${STAGE}/moved)
    execute_process(COMMAND cp -a ${tree} ${STAGE}/moved/velnaro RESULT_VARIABLE rc)
    run_clean(rc moved moved_err HOME ${STAGE}/home-moved COMMAND ${STAGE}/moved/velnaro/bin/velnaro
              identify)
    if(NOT rc EQUAL 0 OR NOT moved STREQUAL want)
      fail("the moved tree's velnaro identify (status ${rc}) printed\n${moved}${moved_err}")
    endif()
    # ...and without its default machine says which folder it looked for.
    file(RENAME ${STAGE}/moved/velnaro/share/velnaro/machines/sample
         ${STAGE}/moved/velnaro/share/velnaro/machines/sample.away)
    run_clean(rc missing missing_err HOME ${STAGE}/home-moved
              COMMAND ${STAGE}/moved/velnaro/bin/velnaro identify)
    string(FIND "${missing_err}"
           "the embedded default machine is missing: no folder ${STAGE}/moved/velnaro/share/velnaro/machines/sample"
           at)
    if(NOT rc EQUAL 3 OR at EQUAL -1)
      fail("without its default machine the program (status ${rc}) said:\n${missing}${missing_err}")
    endif()
  endif()

elseif(STEP STREQUAL "consumer")
  set(build ${STAGE}/consumer-${CONSUMER_WITH})
  file(REMOVE_RECURSE ${build})
  set(flags)
  if(CONSUMER_CXX_FLAGS)
    set(flags "-DCMAKE_CXX_FLAGS=${CONSUMER_CXX_FLAGS}"
              "-DCMAKE_EXE_LINKER_FLAGS=${CONSUMER_LINK_FLAGS}")
  endif()
  # A cross build looks for packages and libraries only below its roots:
  # the staged tree is one more, as a system root built elsewhere would be.
  set(toolchain ${build}-toolchain.cmake)
  file(WRITE ${toolchain} "include(\"${TOOLCHAIN}\")\n"
                          "list(APPEND CMAKE_FIND_ROOT_PATH \"${STAGE}/tree\")\n")
  # Only the installed tree: neither the system's pkg-config files nor any
  # package registry may stand in for it. On Linux its pkg-config file names
  # the prefix it was installed to, so the stage is a system root to
  # pkg-config as well.
  set(sysroot --unset=PKG_CONFIG_SYSROOT_DIR)
  if(NOT SYSTEM STREQUAL "Windows")
    set(sysroot PKG_CONFIG_SYSROOT_DIR=${STAGE}/tree)
  endif()
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env PKG_CONFIG_LIBDIR=${tree}/${LIBDIR}/pkgconfig
            --unset=PKG_CONFIG_PATH ${sysroot}
            ${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/consumer -B ${build} -G ${GENERATOR}
            -DCMAKE_TOOLCHAIN_FILE=${toolchain} -DCMAKE_BUILD_TYPE=${BUILD_TYPE}
            -DCMAKE_PREFIX_PATH=${tree} -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
            -DVELNARO_CONSUMER_WITH=${CONSUMER_WITH} ${flags}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    fail("configuring the consumer with ${CONSUMER_WITH} failed:\n${out}")
  endif()
  expect_no_build_paths("the consumer's configuration" "${out}")
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${build} RESULT_VARIABLE rc OUTPUT_VARIABLE out
                  ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    fail("building the consumer with ${CONSUMER_WITH} failed:\n${out}")
  endif()
  if(SYSTEM STREQUAL "Windows")
    set(program ${build}/velnaro_consumer.exe)
  else()
    set(program ${build}/velnaro_consumer)
  endif()
  run_clean(rc out err HOME ${STAGE}/home-consumer COMMAND ${program})
  set(want "GetField: 3 fields, field 1 \"beta\"\nRecorded processor: Advanced Micro Devices, AMD Athlon(TM)\n")
  string(FIND "${out}" "${want}This processor: " at)
  if(NOT rc EQUAL 0 OR NOT at EQUAL 0)
    fail("the consumer (status ${rc}) printed\n${out}${err}\nnot\n${want}This processor: ...")
  endif()

elseif(STEP STREQUAL "package")
  set(out_dir ${STAGE}/package)
  file(REMOVE_RECURSE ${out_dir})
  execute_process(COMMAND cpack --config ${BUILD_DIR}/CPackConfig.cmake -B ${out_dir}
                  WORKING_DIRECTORY ${BUILD_DIR} RESULT_VARIABLE rc OUTPUT_VARIABLE out
                  ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    fail("cpack failed (${rc}):\n${out}")
  endif()
  if(SYSTEM STREQUAL "Windows")
    file(GLOB packages ${out_dir}/*.zip)
  else()
    file(GLOB packages ${out_dir}/*.deb)
  endif()
  list(LENGTH packages count)
  if(NOT count EQUAL 1)
    fail("cpack made \"${packages}\", not one package:\n${out}")
  endif()
  set(unpacked ${out_dir}/unpacked)
  file(MAKE_DIRECTORY ${unpacked})
  if(SYSTEM STREQUAL "Windows")
    file(ARCHIVE_EXTRACT INPUT ${packages} DESTINATION ${unpacked})
    file(GLOB top ${unpacked}/velnaro-*)
    # Beside the binaries: this manual, the registry keys that install the
    # module, the manual page as text; each once.
    foreach(file bin/velnaro.exe bin/VELNARO.dll bin/QKCMCORE.DLL bin/riradavi.dll
                 bin/README.md bin/velnaro.reg bin/velnaro.txt)
      if(NOT EXISTS ${top}/${file})
        fail("the package ${packages} lacks ${file}")
      endif()
    endforeach()
    file(GLOB_RECURSE packed RELATIVE ${top} ${top}/*)
    foreach(name README.md velnaro.reg)
      set(copies ${packed})
      list(FILTER copies INCLUDE REGEX "(^|/)${name}$")
      if(NOT copies STREQUAL "bin/${name}")
        fail("the package holds ${name} as ${copies}, not once beside the binaries")
      endif()
    endforeach()
    file(READ ${SOURCE_DIR}/machines/windows/velnaro.reg source_reg)
    file(READ ${top}/bin/velnaro.reg packed_reg)
    if(NOT packed_reg STREQUAL source_reg)
      fail("the package's velnaro.reg is not machines/windows/velnaro.reg")
    endif()
    # The text is the page of the Windows program's own command table: every
    # command and global option the packaged program's usage names has its
    # entry, and the Linux program's machine option (--prefix DIR) none.
    execute_process(COMMAND ${BUILD_DIR}/wine-run ${top}/bin/velnaro.exe --help
                    OUTPUT_VARIABLE usage ERROR_VARIABLE usage_err RESULT_VARIABLE rc)
    file(READ ${top}/bin/velnaro.txt text)
    string(REGEX MATCHALL "\n  [a-z][a-z-]+ " commands "${usage}")
    string(REGEX MATCHALL "\n  --[a-z-]+ [A-Z]+" options "${usage}")
    list(LENGTH commands count)
    if(NOT rc EQUAL 0 OR count LESS 10 OR NOT options)
      fail("the packaged velnaro.exe --help (status ${rc}) printed\n${usage}${usage_err}")
    endif()
    string(FIND "${text}" "\n       --prefix DIR\n" linux_entry)
    if(NOT text MATCHES "^VELNARO\\(1\\) " OR NOT linux_entry EQUAL -1)
      fail("the package's velnaro.txt is not the Windows program's manual page:\n${text}")
    endif()
    foreach(entry ${commands} ${options})
      string(STRIP "${entry}" entry)
      if(entry MATCHES "^--")
        set(heading "\n       ${entry}\n")
      else()
        set(heading "\n   ${entry}\n")
      endif()
      string(FIND "${text}" "${heading}" at)
      if(at EQUAL -1)
        fail("the package's velnaro.txt has no entry \"${entry}\", which velnaro.exe --help "
             "names:\n${text}")
      endif()
    endforeach()
  else()
    foreach(field Architecture Depends Version)
      execute_process(COMMAND dpkg-deb --field ${packages} ${field} OUTPUT_VARIABLE value
                      OUTPUT_STRIP_TRAILING_WHITESPACE)
      set(${field} "${value}")
    endforeach()
    # The program and its modules carry their own C++ runtime (the top
    # CMakeLists.txt says why): the C library is what they need of the system.
    if(NOT Architecture STREQUAL "i386" OR NOT Depends MATCHES "libc6 ")
      fail("the package says Architecture: ${Architecture}, Depends: ${Depends}")
    endif()
    # The changelog's latest entry is the package's version.
    execute_process(COMMAND dpkg-parsechangelog -l ${SOURCE_DIR}/cmake/deb/changelog -S Version
                    OUTPUT_VARIABLE logged OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0 OR NOT logged STREQUAL Version)
      fail("the package is version ${Version}, its changelog's latest entry \"${logged}\"")
    endif()

    # Where a Debian system wants each part, and each library once.
    execute_process(COMMAND dpkg-deb --contents ${packages} OUTPUT_VARIABLE listing)
    foreach(path usr/bin/velnaro usr/${LIBDIR}/libvelnaro_platform.so usr/${LIBDIR}/velnaro/VELNARO.dll
                 usr/${LIBDIR}/pkgconfig/velnaro.pc usr/share/doc/velnaro/copyright
                 usr/share/doc/velnaro/changelog.gz usr/share/man/man1/velnaro.1.gz
                 usr/share/bash-completion/completions/velnaro)
      string(REGEX MATCHALL " \\./${path}( |\n)" hits "${listing}")
      list(LENGTH hits count)
      if(NOT count EQUAL 1)
        fail("the package holds ${path} ${count} times:\n${listing}")
      endif()
    endforeach()
    string(REGEX MATCHALL "/libvelnaro_platform\\.so( |\n)" hits "${listing}")
    list(LENGTH hits count)
    if(NOT count EQUAL 1)
      fail("the package holds libvelnaro_platform.so ${count} times:\n${listing}")
    endif()

    # Debian's own checker finds no error; its warnings are shown.
    find_program(lintian lintian)
    if(NOT lintian)
      fail("the package's check needs lintian: install the package lintian")
    endif()
    # Its working files go to a folder of the stage, which the cleanup removes.
    file(MAKE_DIRECTORY ${STAGE}/lintian)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env TMPDIR=${STAGE}/lintian
                            ${lintian} --fail-on error --tag-display-limit 0 ${packages}
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    file(REMOVE_RECURSE ${STAGE}/lintian)
    if(NOT rc EQUAL 0 OR out MATCHES "(^|\n)E: ")
      fail("lintian finds errors in the package (status ${rc}):\n${out}${err}")
    endif()
    message(STATUS "lintian on ${packages}:\n${out}")

    # The package's tree runs as the installed one does, from a folder of its
    # own, with the build and source trees out of its reach: each covered by
    # an empty file system in a mount namespace of its own (as root).
    execute_process(COMMAND dpkg-deb --extract ${packages} ${unpacked} RESULT_VARIABLE rc)
    run_clean(rc built built_err HOME ${STAGE}/home-build COMMAND ${BUILD_DIR}/bin/velnaro identify)
    if(NOT rc EQUAL 0)
      fail("the build's velnaro identify failed (${rc}):\n${built}${built_err}")
    endif()
    set(hide "")
    execute_process(COMMAND unshare -m true RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
    if(rc EQUAL 0)
      # (No semicolon in the script: it would split the command's list.)
      set(hide unshare -m sh -c [=[
        for folder in "$1" "$2"
        do mount -t tmpfs velnaro-hidden "$folder" || exit 120
        done
        if [ -e "$1/CMakeCache.txt" ] || [ -e "$2/CMakeLists.txt" ]
        then echo "the build and source trees are still in reach" >&2
             exit 121
        fi
        shift 2
        exec "$@"]=] sh ${BUILD_DIR} ${SOURCE_DIR})
    else()
      message(STATUS "unshare -m is refused here (not root?): the packaged program runs with "
                     "the build and source trees in reach")
    endif()
    foreach(args "identify" "identify;--json")
      run_clean(rc got got_err HOME ${STAGE}/home-package
                COMMAND ${hide} ${unpacked}/usr/bin/velnaro ${args})
      if(args STREQUAL "identify")
        if(NOT rc EQUAL 0 OR NOT got STREQUAL built)
          fail("the packaged velnaro identify (status ${rc}) printed\n${got}${got_err}\n"
               "where the build's printed\n${built}")
        endif()
      else()
        string(JSON served ERROR_VARIABLE json_error GET "${got}" prefix)
        if(NOT served STREQUAL "${unpacked}/usr/share/velnaro/machines/sample")
          fail("the packaged program served the machine \"${served}\", not its own default:\n"
               "${got}${got_err}")
        endif()
      endif()
    endforeach()
  endif()

elseif(STEP STREQUAL "cleanup")
  file(REMOVE_RECURSE ${STAGE})

else()
  fail("unknown step \"${STEP}\"")
endif()
