# Where the package puts things. The host finds the plug-in and its data
# relative to its own folder, so the layout is handed to it as relative paths.
include(GNUInstallDirs)
# The plug-in is loaded with dlopen, never linked: a private folder keeps it
# out of the linker's search path.
set(TALVENOR_INSTALL_PLUGINDIR ${CMAKE_INSTALL_LIBDIR}/talvenor)
set(TALVENOR_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/talvenor)
file(RELATIVE_PATH TALVENOR_PLUGIN_DIR_FROM_BIN ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_PREFIX}/${TALVENOR_INSTALL_PLUGINDIR})
file(RELATIVE_PATH TALVENOR_DATA_DIR_FROM_BIN ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_PREFIX}/${TALVENOR_INSTALL_DATADIR})
