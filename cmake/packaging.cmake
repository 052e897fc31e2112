# The Debian package for a café PC: every program file in one program folder
# (the client finds hook.so and its local pages next to its executable), the
# commands on the PATH, and the guard service that starts the client in every
# desktop session. scripts/package.sh builds it with OV_DEVELOPMENT off.
include(GNUInstallDirs)

set(OV_PROGRAM_DIR lib/orvane)  # below the prefix /usr
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME ovclient)
# The package script builds what it packs; "install" need not build "all"
# (the tests and benchmarks).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

if(TARGET ovclient)
  install(TARGETS ovclient ovreg ovguard RUNTIME DESTINATION ${OV_PROGRAM_DIR})
  install(TARGETS hook LIBRARY DESTINATION ${OV_PROGRAM_DIR} NAMELINK_SKIP)
  file(GLOB _ov_pages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/pages/*.htm)
  install(FILES ${_ov_pages} DESTINATION ${OV_PROGRAM_DIR} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  # Made by the build (tools/warning-sound).
  install(FILES ${CMAKE_BINARY_DIR}/TimeoutRemainder.wav DESTINATION ${OV_PROGRAM_DIR}
          PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

  # /usr/bin links: the client reads its folder from /proc/self/exe, which
  # names the real file, so a link still finds hook.so and the pages.
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/packaging)
  foreach(_cmd ovclient ovreg)
    file(CREATE_LINK ../${OV_PROGRAM_DIR}/${_cmd} ${CMAKE_BINARY_DIR}/packaging/${_cmd} SYMBOLIC)
    install(FILES ${CMAKE_BINARY_DIR}/packaging/${_cmd} DESTINATION bin)
  endforeach()

  # The guard service, a system unit enabled by the postinst. The per-user
  # supervisor with its autostart entry and user unit is for development
  # only: under the guard service a client it started would be ended.
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/ovguard.service DESTINATION lib/systemd/system)

  # The X server's own ways around the lock: console switching and the
  # server-kill key are turned off.
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/60-orvane-client.conf DESTINATION share/X11/xorg.conf.d)

  # The display manager's automatic log-in of the customer account: an
  # example for staff, not switched on by the package.
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/lightdm-autologin.conf
          DESTINATION share/doc/orvane-client/examples)

  # Tracing limited to a process's own descendants (Yama); the postinst
  # applies it at once and makes the client set-group-id.
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/60-orvane-client-sysctl.conf DESTINATION lib/sysctl.d
          RENAME 60-orvane-client.conf)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvane-client)
set(CPACK_PACKAGE_VENDOR "OrvaneSoft")
set(CPACK_PACKAGE_CONTACT "OrvaneSoft support <support@orvane.invalid>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Orvane Workstation client for internet-café PCs")
set(CPACK_PACKAGE_DESCRIPTION "The workstation client of the Orvane internet-café system. It keeps the PC \
locked until the café server opens a customer session, shows the lock screen, the session bar and the \
customer dialogs, and enforces the café's rules on the PC. A system service starts it in every desktop \
session and covers the screen at once if it is killed, until it is running and locked again.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The browser's helper process (QtWebEngineProcess, run, not linked) comes
# with the shlibs of Qt WebEngine; the package test checks it is named.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/postinst ${PROJECT_SOURCE_DIR}/packaging/prerm
    ${PROJECT_SOURCE_DIR}/packaging/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
