# Install rules of the data files and the Debian package (cpack -G DEB; see
# scripts/package). The programs' own install rules are in their folders.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/templates/ DESTINATION ${TALVENOR_INSTALL_DATADIR}/templates)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/host.ini DESTINATION ${TALVENOR_INSTALL_DATADIR})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/talvenor-host.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 16 32 64 256)
  install(FILES ${CMAKE_SOURCE_DIR}/host/frame/icons/talvenor-host-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME talvenor-host.png)
endforeach()

set(CPACK_PACKAGE_NAME talvenor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Talvenor")
set(CPACK_PACKAGE_CONTACT "Talvenor developers <talvenor@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Payment-scope report plug-in and its host for a public-finance budget system")
set(CPACK_PACKAGE_DESCRIPTION
    "The plug-in library bTalvenor (the payment-scope report window), the host\n"
    "application talvenor-host that loads it, the report templates, the demo data\n"
    "generator talvenor-gen, the template tool talvenor-grid and the office run\n"
    "talvenor-office (every department's tables at once).")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's SQL drivers and the CJK font are loaded at run time, so the binaries'
# libraries do not name them. The drivers of the engines the host reaches are
# needed; the font renders the tables; fcitx5 users need its Qt 6 input
# context (ibus's, like the xcb platform, comes with libqt6gui6, which the
# binaries depend on).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wqy-zenhei, fcitx5-frontend-qt6, libqt6sql6-psql, libqt6sql6-mysql, libqt6sql6-odbc")
include(CPack)
