# `cmake --install`: the usual prefix layout.
#   bin/              the programs a person starts: outlook-sim, zindo-sim (with the client's
#                     launcher Zindo beside it), comreg, zindo-reg, zindo-demo
#   lib/              the platform libraries libzindo_<layer>.so
#   lib/zindo/        the add-in and the programs the system starts itself (ZindoOBE,
#                     ZindoSearching): each finds the others in its own folder
#   share/zindo/      zindo-sim's sample profile
include(GNUInstallDirs)
set(ZINDO_INSTALL_PKGDIR ${CMAKE_INSTALL_LIBDIR}/zindo)

function(zindo_install_rpath target from)
  file(RELATIVE_PATH rel "/${from}" "/${CMAKE_INSTALL_LIBDIR}")
  string(REGEX REPLACE "/$" "" rel "${rel}")
  if(rel STREQUAL "")
    set(rel ".")
  endif()
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/${rel}")
endfunction()

set(zindo_layers runtime loop win32 gdi com forms office word outlook redemption zindoapi common)
foreach(t IN LISTS zindo_layers)
  zindo_install_rpath(${t} ${CMAKE_INSTALL_LIBDIR})
endforeach()
install(TARGETS ${zindo_layers} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})

set(zindo_user_programs outlook-sim zindo-sim Zindo comreg zindo-reg)
foreach(t IN LISTS zindo_user_programs)
  zindo_install_rpath(${t} ${CMAKE_INSTALL_BINDIR})
endforeach()
install(TARGETS ${zindo_user_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(zindo_system_programs ZindoOutlook ZindoOBE ZindoSearching)
foreach(t IN LISTS zindo_system_programs)
  zindo_install_rpath(${t} ${ZINDO_INSTALL_PKGDIR})
endforeach()
install(TARGETS ${zindo_system_programs}
        RUNTIME DESTINATION ${ZINDO_INSTALL_PKGDIR}
        LIBRARY DESTINATION ${ZINDO_INSTALL_PKGDIR})

install(FILES ${CMAKE_SOURCE_DIR}/desktop/zindo-sim/sample-profile.txt
        DESTINATION ${CMAKE_INSTALL_DATADIR}/zindo RENAME zindo-sim-sample-profile.txt)
install(PROGRAMS ${CMAKE_SOURCE_DIR}/scripts/demo DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME zindo-demo)
