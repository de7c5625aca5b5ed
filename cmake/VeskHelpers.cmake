# vesk_library(<target> <folder> [OBJECTS <object library>] <deps...>)
# One shared library per source folder, which the folder's tests link (the programs run on
# libvesk, made of the same objects: see vesk_program); sources are picked up from the folder tree,
# so adding a file needs no edit here. A folder without sources yet gives an
# interface library, so the layers above can already link to it. OBJECTS names an object
# library of some of the folder's sources: they are compiled there once and its objects
# become part of this library.
function(vesk_library target folder)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "OBJECTS" "")
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/*.h)
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
  if(arg_OBJECTS)
    get_target_property(shared ${arg_OBJECTS} SOURCES)
    list(REMOVE_ITEM srcs ${shared})
  endif()
  set(cpp ${srcs})
  list(FILTER cpp INCLUDE REGEX "\\.cpp$")
  if(cpp)
    add_library(${target} SHARED ${srcs})
    # Calls inside a library go straight to its own functions (which may be inlined)
    # rather than through the symbol table: nothing replaces them from outside.
    target_compile_options(${target} PRIVATE -fno-semantic-interposition)
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${arg_UNPARSED_ARGUMENTS})
    if(arg_OBJECTS)
      target_link_libraries(${target} PRIVATE ${arg_OBJECTS})
    endif()
    if(folder MATCHES "^(platform|data|services|mail)$")
      target_precompile_headers(${target} PRIVATE ${CMAKE_SOURCE_DIR}/cmake/vesk_pch.h)
    else()
      target_precompile_headers(${target} PRIVATE ${CMAKE_SOURCE_DIR}/cmake/vesk_pch_widgets.h)
    endif()
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${arg_UNPARSED_ARGUMENTS})
  endif()
endfunction()

# The programs run on one shared library, libvesk, linked from the objects of every folder's
# library (those stay for the tests, one folder at a time). It exports only the names its
# programs use: the export map is made from the programs' own objects (nm), so every other
# name of the library is bound inside it at link time, with no symbol lookup at start-up.
# vesk_program(<target> <sources...>) makes a program on it; its objects are compiled in
# <target>_objects (give compile definitions there).
function(vesk_program target)
  add_library(${target}_objects OBJECT ${ARGN})
  # Headers of every folder; nothing of these libraries is linked into the program.
  target_link_libraries(${target}_objects PRIVATE vesk_app vesk_dbutil)
  add_executable(${target} $<TARGET_OBJECTS:${target}_objects>)
  target_link_libraries(${target} PRIVATE vesk)
  target_link_options(${target} PRIVATE LINKER:-O1,--as-needed)
  # libvesk beside the program (the build tree's bin) or in ../lib/vesk (installed); the
  # path is built in and not rewritten on installation (see libvesk in the top CMakeLists.txt).
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/../lib/vesk;$ORIGIN" BUILD_WITH_INSTALL_RPATH ON)
  set_property(GLOBAL APPEND PROPERTY VESK_PROGRAM_OBJECTS $<TARGET_OBJECTS:${target}_objects>)
endfunction()

# The export map of libvesk, once every program is known (call it at the end).
function(vesk_export_map)
  get_property(objects GLOBAL PROPERTY VESK_PROGRAM_OBJECTS)
  set(map ${CMAKE_BINARY_DIR}/vesk_exports.map)
  add_custom_command(OUTPUT ${map}
    COMMAND sh ${CMAKE_SOURCE_DIR}/cmake/exportmap.sh ${map} ${CMAKE_NM} ${objects}
    DEPENDS ${CMAKE_SOURCE_DIR}/cmake/exportmap.sh ${objects}
    COMMENT "Export map of libvesk" VERBATIM COMMAND_EXPAND_LISTS)
  add_custom_target(vesk_exports DEPENDS ${map})
  add_dependencies(vesk vesk_exports)
  set_property(TARGET vesk APPEND PROPERTY LINK_DEPENDS ${map})
  target_link_options(vesk PRIVATE LINKER:--version-script=${map})
endfunction()
