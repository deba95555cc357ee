# Checks the layering of the sources: every include of a project header ("Folder/..." or
# <Folder/...>) in any C or C++ file points to a lower floor or to the including file's own folder,
# and no file of the core names a Qt Widgets header.
#
#   cmake -DSOURCE_DIR=<repository>/src -DWIDGETS_HEADER_DIR=<Qt's QtWidgets include folder>
#         -DCORE_LINK_LIBRARIES=<the core library's link libraries, separated by |> -P CheckFloors.cmake
#
# Run at every configure and as the test LayoutFloors. A folder missing from the floors fails the
# check too, so that a new folder gets its place before it gets includes.

cmake_minimum_required(VERSION 3.25)

# Bottom up. Folders on one floor may not include each other: the page views and the workspace
# model know nothing of one another, the window hands each what it needs. "." is the root of a source tree
# (TrelkError.h under the core, main.cpp over the application).
set(CORE_FLOORS
  "core:."
  "core:Memory|core:Files|core:Background"
  "core:PDF"
  "core:Models|core:Theme|core:Drawing"
  "core:Annotations"
  "core:Engine"
  "core:Document")
set(APP_FLOORS
  "app:Widgets"
  "app:Views|app:Workspace"
  "app:Sidebar|app:Sheets"
  "app:Toolbars"
  "app:Window"
  "app:App"
  "app:.")
set(TREES "core:TrelkPDFCore" "app:TrelkPDF")

if(NOT SOURCE_DIR OR NOT IS_DIRECTORY "${SOURCE_DIR}")
  message(FATAL_ERROR "CheckFloors: SOURCE_DIR must name the src folder (got \"${SOURCE_DIR}\").")
endif()

# floor_of_<tree>_<folder> = its floor, counted from the bottom of the core.
set(floor 0)
foreach(entry IN LISTS CORE_FLOORS APP_FLOORS)
  string(REPLACE "|" ";" members "${entry}")
  foreach(member IN LISTS members)
    string(REPLACE ":" ";" parts "${member}")
    list(GET parts 0 tree)
    list(GET parts 1 folder)
    set(floor_of_${tree}_${folder} ${floor})
    # Folders are named the same way from both trees' include roots.
    if(NOT folder STREQUAL ".")
      set(floor_of_${folder} ${floor})
    endif()
  endforeach()
  math(EXPR floor "${floor} + 1")
endforeach()

# The names of Qt Widgets' headers, as <QWidget> or <qwidget.h>.
set(widget_headers "")
if(WIDGETS_HEADER_DIR AND IS_DIRECTORY "${WIDGETS_HEADER_DIR}")
  file(GLOB widget_header_paths LIST_DIRECTORIES false "${WIDGETS_HEADER_DIR}/*")
  foreach(path IN LISTS widget_header_paths)
    get_filename_component(name "${path}" NAME)
    list(APPEND widget_headers "${name}")
  endforeach()
endif()
if(NOT widget_headers)
  message(FATAL_ERROR "CheckFloors: no Qt Widgets headers in WIDGETS_HEADER_DIR (\"${WIDGETS_HEADER_DIR}\").")
endif()

if(NOT CORE_LINK_LIBRARIES)
  message(FATAL_ERROR "CheckFloors: CORE_LINK_LIBRARIES must list the core library's link libraries.")
endif()
set(violations "")
string(REPLACE "|" ";" core_links "${CORE_LINK_LIBRARIES}")
foreach(library IN LISTS core_links)
  if(library MATCHES "Widgets")
    list(APPEND violations "the core library links ${library} (the core has no widgets)")
  endif()
endforeach()
foreach(tree_entry IN LISTS TREES)
  string(REPLACE ":" ";" parts "${tree_entry}")
  list(GET parts 0 tree)
  list(GET parts 1 tree_folder)
  set(root "${SOURCE_DIR}/${tree_folder}")
  # Every file the compiler could read, whatever its suffix: a header named .hpp includes as much as
  # one named .h.
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${root}" "${root}/*")
  set(sources "")
  foreach(file IN LISTS files)
    if(file MATCHES "\\.(h|hh|hpp|hxx|h\\+\\+|inl|ipp|tpp|inc|c|cc|cpp|cxx|c\\+\\+|m|mm)$")
      list(APPEND sources "${file}")
    endif()
  endforeach()
  foreach(source IN LISTS sources)
    string(FIND "${source}" "/" slash)
    if(slash EQUAL -1)
      set(folder ".")
    else()
      string(SUBSTRING "${source}" 0 ${slash} folder)
    endif()
    if(NOT DEFINED floor_of_${tree}_${folder})
      list(APPEND violations "${tree_folder}/${source}: the folder ${folder} has no floor (add it in cmake/CheckFloors.cmake)")
      continue()
    endif()
    set(own_floor ${floor_of_${tree}_${folder}})
    file(STRINGS "${root}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"].*$" "\\1" target "${line}")
      if(tree STREQUAL "core")
        string(REGEX MATCH "^[^/]+" first "${target}")
        if(target MATCHES "^QtWidgets(/|$)" OR first IN_LIST widget_headers)
          list(APPEND violations "${tree_folder}/${source}: includes the Qt Widgets header ${target} (the core has no widgets)")
        endif()
      endif()
      # Angle brackets do not make a project header a library's: <PDF/PDFDocument.h> is checked as
      # "PDF/PDFDocument.h" is. A library's folder (<QtCore/...>, <mupdf/...>) has no floor.
      if(NOT target MATCHES "/")
        continue()
      endif()
      string(REGEX MATCH "^[^/]+" included_folder "${target}")
      if(NOT line MATCHES "\"" AND NOT DEFINED floor_of_${included_folder})
        continue()
      endif()
      if(included_folder STREQUAL folder)
        continue()
      endif()
      if(NOT DEFINED floor_of_${included_folder})
        list(APPEND violations "${tree_folder}/${source}: includes ${target} from a folder that has no floor")
      elseif(NOT floor_of_${included_folder} LESS own_floor)
        list(APPEND violations "${tree_folder}/${source}: includes ${target}, but ${included_folder} is not below ${folder}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations)
  list(REMOVE_DUPLICATES violations)
  list(LENGTH violations count)
  string(REPLACE ";" "\n  " listed "${violations}")
  message(FATAL_ERROR "CheckFloors: ${count} fault(s) in the layering:\n  ${listed}\n")
endif()
message(STATUS "CheckFloors: every include points down a floor; the core names no Qt Widgets header")
