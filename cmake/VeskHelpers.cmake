# vesk_library(<target> <folder> [OBJECTS <object library>] <deps...>)
# One shared library per source folder; sources are picked up from the folder tree,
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
