# What `cmake --install` puts in place and how CPack makes a Debian package of it: a tree
# that runs from wherever it is put (bin/, with the libraries in lib/vesk found through
# RPATH), the templates, the desktop entries with the program's icon, and an AppStream
# metainfo file.

# The program's own icon, kept in the controls library's resources for the window icons.
set_target_properties(vesk_controls PROPERTIES AUTORCC ON)
target_sources(vesk_controls PRIVATE ${CMAKE_SOURCE_DIR}/dist/vesk.qrc)

set(vesk_libraries vesk_platform vesk_data vesk_services vesk_mail vesk_controls vesk_analysis
    vesk_admin vesk_app vesk_dbutil)
set_target_properties(Vesk VeskAdm PROPERTIES INSTALL_RPATH "$ORIGIN/../lib/vesk")
set_target_properties(${vesk_libraries} PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS Vesk VeskAdm RUNTIME DESTINATION bin)
install(TARGETS ${vesk_libraries} LIBRARY DESTINATION lib/vesk)
install(FILES dist/com.zorvane.Vesk.desktop dist/com.zorvane.VeskAdm.desktop DESTINATION share/applications)
install(FILES dist/com.zorvane.Vesk.svg DESTINATION share/icons/hicolor/scalable/apps)
install(FILES dist/com.zorvane.Vesk.metainfo.xml DESTINATION share/metainfo)

# Packaging and installing take the built tree as it is: they build nothing first (the
# package test runs inside the test suite, after the build).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

file(STRINGS ${CMAKE_SOURCE_DIR}/deps/debian-runtime-packages.txt vesk_runtime_packages REGEX "^[a-z0-9]")
list(JOIN vesk_runtime_packages ", " vesk_package_depends)
set(CPACK_PACKAGE_NAME vesk)
set(CPACK_PACKAGE_VENDOR Zorvane)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Work-request tracker for a group that shares one database")
set(CPACK_PACKAGE_DESCRIPTION "Vesk tracks work requests with people, lookup codes, dates, memos, notes, attachments, relations, time records and a change history; VeskAdm is its database utility.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Vesk developers <vesk@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${vesk_package_depends}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)
set(CPACK_GENERATOR DEB)
include(CPack)
