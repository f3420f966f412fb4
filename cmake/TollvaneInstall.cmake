# Installation of the door and its tools, the game-directory program
# tlvn-setup, the man pages, and the checks of the installed tree and of the
# Debian package (scripts/make-deb.sh builds the package).
#
#   cmake --install BUILD [--prefix DIR]      (DESTDIR honoured)
#     bin/                      the programs
#     share/tollvane/           the display files and the sample TLVN.CFG
#     share/man/man1, man6/     the man pages of the programs that were built
#     share/doc/tollvane/       README.md
include(GNUInstallDirs)

set(TV_SHARE_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/tollvane)
set(TV_DOC_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/doc/tollvane)

# The game-directory program (defined beside the other programs). It finds
# the shipped files beside its own bin/ directory, so an installed tree
# works wherever it is put.
# Run from its build directory it falls back on the source tree's share/;
# the package's build leaves that out, so that no build path is in it.
option(TV_SOURCE_SHARE_FALLBACK "tlvn-setup run from its build directory uses the source's share/" ON)
if(TV_SOURCE_SHARE_FALLBACK)
  target_compile_definitions(tlvn-setup PRIVATE TV_SOURCE_SHARE="${CMAKE_SOURCE_DIR}/share"
                                                TV_BUILD_DIR="$<TARGET_FILE_DIR:tlvn-setup>")
endif()

# Every program the project may ship, each with its man page in man/. A
# program is installed, with its page, only when this build has it: some
# programs come from parts of the tree that may not be there.
set(TV_PROGRAMS tollvane tlvn-mkdrop tlvn-setup tlvn-bridge tlvn-odds tlvn-stats)

file(GLOB tv_share_display CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/share/*.ANS
     ${CMAKE_SOURCE_DIR}/share/*.ASC)
install(FILES ${tv_share_display} ${CMAKE_SOURCE_DIR}/share/TLVN.CFG
        DESTINATION ${TV_SHARE_INSTALL_DIR})
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${TV_DOC_INSTALL_DIR})

# Run once the whole top-level CMakeLists has been read, so that programs
# defined after this file was included are seen too.
function(tv_install_programs)
  set(installed)
  foreach(prog IN LISTS TV_PROGRAMS)
    if(NOT TARGET ${prog})
      continue()
    endif()
    install(TARGETS ${prog} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    file(GLOB page ${CMAKE_SOURCE_DIR}/man/${prog}.[1-9])
    if(NOT page)
      message(FATAL_ERROR "man/${prog}.<section> is missing: every program has a man page")
    endif()
    string(REGEX REPLACE "^.*\\.([1-9])$" "\\1" section "${page}")
    install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
    list(APPEND installed ${prog})
  endforeach()

  if(NOT TV_TESTS)
    return()
  endif()
  # The installed tree, run end to end (tests/e2e/install_*.cpp): the test
  # installs this build into a scratch DESTDIR itself.
  foreach(test e2e_install_demo_caller)
    if(TARGET ${test})
      target_compile_definitions(${test} PRIVATE TV_BUILD_TREE="${CMAKE_BINARY_DIR}"
                                                 TV_CMAKE="${CMAKE_COMMAND}")
      add_dependencies(${test} ${installed})
    endif()
  endforeach()
  # Every man page, formatted as man shows it, without a warning.
  add_test(NAME man_pages COMMAND bash ${CMAKE_SOURCE_DIR}/tests/package/check_man.sh
                                  ${CMAKE_SOURCE_DIR}/man)
  set_tests_properties(man_pages PROPERTIES LABELS package TIMEOUT 120)
  # The Debian package, built from a build directory of its own.
  add_test(NAME package_deb COMMAND bash ${CMAKE_SOURCE_DIR}/tests/package/check_deb.sh
                                    ${CMAKE_BINARY_DIR}/package)
  set_tests_properties(package_deb PROPERTIES LABELS package TIMEOUT 900 FIXTURES_SETUP tv_deb)
  # A second build of the package, in another build directory: byte for
  # byte the same.
  add_test(NAME package_reproducible
           COMMAND bash ${CMAKE_SOURCE_DIR}/tests/package/check_reproducible.sh
                   ${CMAKE_BINARY_DIR}/package-again ${CMAKE_BINARY_DIR}/package/out)
  set_tests_properties(package_reproducible PROPERTIES LABELS package TIMEOUT 900
                                                       FIXTURES_REQUIRED tv_deb)
  # The source package (debian/), built by dpkg-buildpackage.
  add_test(NAME package_source
           COMMAND bash ${CMAKE_SOURCE_DIR}/tests/package/check_source_package.sh
                   ${CMAKE_BINARY_DIR}/package-source)
  set_tests_properties(package_source PROPERTIES LABELS package TIMEOUT 900 SKIP_RETURN_CODE 77)
  # make uninstall on a fixture install.
  add_test(NAME package_uninstall COMMAND bash ${CMAKE_SOURCE_DIR}/tests/package/check_uninstall.sh)
  set_tests_properties(package_uninstall PROPERTIES LABELS package TIMEOUT 60)
  # The package on a clean Debian 12 root (debootstrap), from the install to
  # a hand played as the BBS's user and the removal. Skipped (77) where it
  # cannot run: not root, or no Debian mirror within reach.
  add_test(NAME package_debian12
           COMMAND bash ${CMAKE_SOURCE_DIR}/tests/package/check_debian12.sh
                   ${CMAKE_BINARY_DIR}/debian12 ${CMAKE_BINARY_DIR}/package/out)
  set_tests_properties(package_debian12 PROPERTIES LABELS package TIMEOUT 1500
                                                   FIXTURES_REQUIRED tv_deb SKIP_RETURN_CODE 77)
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL tv_install_programs)
