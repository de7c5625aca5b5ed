# What `cmake --install` puts in place and how CPack makes a Debian package of it: a tree
# that runs from wherever it is put (bin/, with the library in lib/vesk found through
# RPATH), the templates, the desktop entries with the program's icon at the theme's sizes,
# an AppStream metainfo file, the manual pages, and the Debian package's documents (the
# copyright file, the changelog and a commented example of the site's settings).

# Who makes the package and where its home is: the package's Maintainer and Homepage, the
# changelog's signature and the copyright file's contact all come from here. A site that
# builds its own package sets its own (cmake -DVESK_PACKAGE_MAINTAINER=... -DVESK_HOMEPAGE=...).
set(VESK_PACKAGE_MAINTAINER "Vesk Developers <developers@vesk.invalid>" CACHE STRING
    "Maintainer of the Debian package: Name <address>")
set(VESK_HOMEPAGE "https://vesk.invalid/" CACHE STRING "Home page of the program")

# The program's own icon, kept in the controls library's resources for the window icons.
set_target_properties(vesk_controls PROPERTIES AUTORCC ON)
target_sources(vesk_controls PRIVATE ${CMAKE_SOURCE_DIR}/dist/vesk.qrc)

# The programs' one library, libvesk (the libraries of the folders are the tests'); the
# programs find it through their built-in path (vesk_program).
install(TARGETS Vesk VeskAdm RUNTIME DESTINATION bin)
install(TARGETS vesk vesk_charts vesk_net LIBRARY DESTINATION lib/vesk)
install(FILES dist/com.zorvane.Vesk.desktop dist/com.zorvane.VeskAdm.desktop DESTINATION share/applications)
install(FILES dist/com.zorvane.Vesk.svg DESTINATION share/icons/hicolor/scalable/apps)
install(FILES dist/com.zorvane.Vesk.metainfo.xml DESTINATION share/metainfo)

# Made at build time into build/dist: the icon at the hicolor theme's sizes (drawn from the
# scalable icon by a small Qt SVG program), and the manual pages and changelog compressed
# as Debian keeps them.
set(vesk_dist ${CMAKE_BINARY_DIR}/dist)
add_executable(vesk_iconrender dist/tools/iconrender.cpp)
target_link_libraries(vesk_iconrender PRIVATE Qt6::Svg Qt6::Gui)
set_target_properties(vesk_iconrender PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${vesk_dist})
set(vesk_icon_sizes 16 32 48 64 128 256)
set(vesk_icon_files)
foreach(size IN LISTS vesk_icon_sizes)
  list(APPEND vesk_icon_files ${vesk_dist}/icons/${size}x${size}/apps/com.zorvane.Vesk.png)
endforeach()
add_custom_command(OUTPUT ${vesk_icon_files}
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen $<TARGET_FILE:vesk_iconrender>
          ${CMAKE_SOURCE_DIR}/dist/com.zorvane.Vesk.svg ${vesk_dist}/icons ${vesk_icon_sizes}
  DEPENDS vesk_iconrender ${CMAKE_SOURCE_DIR}/dist/com.zorvane.Vesk.svg VERBATIM)

# The changelog's newest entry is the project's version.
configure_file(dist/debian/changelog.in ${vesk_dist}/changelog @ONLY)
file(STRINGS ${vesk_dist}/changelog vesk_changelog_top LIMIT_COUNT 1)
if(NOT vesk_changelog_top MATCHES "^vesk \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "dist/debian/changelog.in: the newest entry is not version ${PROJECT_VERSION}: ${vesk_changelog_top}")
endif()
set(CPACK_PACKAGE_VENDOR Zorvane)
configure_file(dist/debian/copyright.in ${vesk_dist}/copyright @ONLY)
find_program(VESK_GZIP gzip REQUIRED)
set(vesk_gzipped)
foreach(pair "${vesk_dist}/changelog|${vesk_dist}/changelog.gz"
             "${CMAKE_SOURCE_DIR}/dist/man/Vesk.1|${vesk_dist}/man/Vesk.1.gz"
             "${CMAKE_SOURCE_DIR}/dist/man/VeskAdm.1|${vesk_dist}/man/VeskAdm.1.gz")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 from)
  list(GET pair 1 to)
  add_custom_command(OUTPUT ${to}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${vesk_dist}/man
    COMMAND sh -c "${VESK_GZIP} -n -9 -c \"$0\" > \"$1\"" ${from} ${to}
    DEPENDS ${from} VERBATIM)
  list(APPEND vesk_gzipped ${to})
endforeach()
add_custom_target(vesk_dist_files ALL DEPENDS ${vesk_icon_files} ${vesk_gzipped})
# Building the programs alone (build.sh Vesk VeskAdm) leaves a tree that CPack can package.
add_dependencies(Vesk vesk_dist_files)
add_dependencies(VeskAdm vesk_dist_files)
# The chart windows' and the network library are loaded by the programs, not linked: they
# are built with them.
add_dependencies(Vesk vesk_charts vesk_net)
add_dependencies(VeskAdm vesk_charts vesk_net)

install(DIRECTORY ${vesk_dist}/icons/ DESTINATION share/icons/hicolor)
install(FILES ${vesk_dist}/man/Vesk.1.gz ${vesk_dist}/man/VeskAdm.1.gz DESTINATION share/man/man1)
# Vesk is its own upstream (a native package): its changelog is changelog.gz.
install(FILES ${vesk_dist}/copyright ${vesk_dist}/changelog.gz DESTINATION share/doc/vesk)
# The site's settings are the administrator's: the package puts nothing in /etc/vesk, only
# a commented example beside its documents.
install(FILES dist/Vesk.ini.example DESTINATION share/doc/vesk/examples RENAME Vesk.ini)
install(FILES dist/debian/lintian-overrides DESTINATION share/lintian/overrides RENAME vesk)

# Packaging and installing take the built tree as it is: they build nothing first (the
# package test runs inside the test suite, after the build).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

# Depends: what the binaries link, with its version floors, computed by dpkg-shlibdeps, and
# by hand what no binary links but the programs load or run (deps/debian-runtime-packages.txt).
file(STRINGS ${CMAKE_SOURCE_DIR}/deps/debian-runtime-packages.txt vesk_runtime_packages REGEX "^[a-z0-9]")
list(JOIN vesk_runtime_packages ", " vesk_package_depends)
set(CPACK_PACKAGE_NAME vesk)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "work-request tracker for a group that shares one database")
set(CPACK_PACKAGE_DESCRIPTION [[
Vesk is a work-request tracker for a group of people who share one
database. Requests carry people, lookup codes, dates, memos, notes,
attachments, relations, time records and a change history.

Users browse the requests through saved list views, edit them in a
customizable form under field rules, analyse them as crosstabs, charts
and reports, search a knowledge base, and get e-mail notifications.

The shared data lives in a server directory with SQLite tables, or on an
SQL server reached through ODBC (PostgreSQL with odbc-postgresql).

VeskAdm, the database utility beside it, backs up, compacts and repairs
the database, schedules shutdowns and moves a database to an SQL server.]])
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VESK_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${VESK_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${vesk_package_depends}")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS odbc-postgresql)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)
set(CPACK_GENERATOR DEB)
include(CPack)
