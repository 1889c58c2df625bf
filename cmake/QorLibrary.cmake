# qor_library(<name> STATIC|INTERFACE <sources and headers...>)
# A library with every file named, headers included. Headers are included by their path from the
# tree root ("transfer/HttpTransfer.h"), and folders nest (skin/ holds skin/window), so the tree root
# itself is never an include directory. Instead each library gets a folder of its own in the build
# tree, <build>/include/<name>, holding links to exactly its headers at their tree paths; that folder
# is its PUBLIC (for INTERFACE libraries, INTERFACE) include directory. A file then sees the headers
# of its own library and of the libraries it links, and including any other header fails to compile.
function(qor_library name kind)
  add_library(${name} ${kind} ${ARGN})
  set(headers)
  foreach(file ${ARGN})
    if(file MATCHES "\\.h$")
      list(APPEND headers "${file}")
    endif()
  endforeach()
  qor_link_headers(${name} "${CMAKE_SOURCE_DIR}" ${headers})
endfunction()

# qor_link_headers(<target> <base folder> <files or folders...>)
# Links each file (relative to the current source folder, or absolute) into <build>/include/<target>
# at its path below <base folder>, and makes that folder the target's include directory. Also used
# for the imported third-party libraries, which share one include folder in build/deps.
function(qor_link_headers target base)
  set(root "${CMAKE_BINARY_DIR}/include/${target}")
  # Made afresh at every configure, so a header taken off a list is gone from the folder too.
  file(REMOVE_RECURSE "${root}")
  file(MAKE_DIRECTORY "${root}")
  foreach(file ${ARGN})
    get_filename_component(path "${file}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    if(NOT EXISTS "${path}")
      message(FATAL_ERROR "${target}: ${path} does not exist")
    endif()
    file(RELATIVE_PATH rel "${base}" "${path}")
    if(rel MATCHES "^\\.\\./")
      message(FATAL_ERROR "${target}: ${path} is not below ${base}")
    endif()
    get_filename_component(dir "${root}/${rel}" DIRECTORY)
    file(MAKE_DIRECTORY "${dir}")
    file(CREATE_LINK "${path}" "${root}/${rel}" SYMBOLIC)
  endforeach()
  get_target_property(type ${target} TYPE)
  get_target_property(imported ${target} IMPORTED)
  if(type STREQUAL "INTERFACE_LIBRARY" OR imported)
    target_include_directories(${target} INTERFACE "${root}")
  else()
    target_include_directories(${target} PUBLIC "${root}")
  endif()
endfunction()
