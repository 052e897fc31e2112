# ovclient-setup.exe from the programs of this build, with Debian's makensis.
# Built with everything else when makensis is there; scripts/package-windows.sh
# builds it from a build of its own without the development switches.
find_program(OV_MAKENSIS makensis)
if(NOT OV_MAKENSIS)
  message(STATUS "No makensis: the Windows installer is not built")
  return()
endif()
set(OV_INSTALLER ${CMAKE_BINARY_DIR}/ovclient-setup.exe)
add_custom_command(OUTPUT ${OV_INSTALLER}
                   COMMAND ${OV_MAKENSIS} -V2 -DFILES=${CMAKE_BINARY_DIR} -DOUTFILE=${OV_INSTALLER}
                           ${PROJECT_SOURCE_DIR}/packaging/windows/ovclient.nsi
                   DEPENDS ${PROJECT_SOURCE_DIR}/packaging/windows/ovclient.nsi ovclient ovguard ovcover hook
                   COMMENT "Windows installer ovclient-setup.exe")
add_custom_target(installer ALL DEPENDS ${OV_INSTALLER})
