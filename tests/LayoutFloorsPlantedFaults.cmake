# Plants one layering fault at a time in a small source tree and checks that CheckFloors.cmake fails
# on it, naming the file; the tree without a planted fault passes.
#
#   cmake -DCHECK_SCRIPT=<CheckFloors.cmake> -DWORK_DIR=<scratch folder>
#         -DWIDGETS_HEADER_DIR=<Qt's QtWidgets include folder> -P LayoutFloorsPlantedFaults.cmake

cmake_minimum_required(VERSION 3.25)

# file | its text | what the failure names ("" for the clean tree, which must pass)
set(CASES
  "TrelkPDFCore/Memory/Clean.h|#include \"Memory/Other.h\"|"
  "TrelkPDFCore/Memory/Up.h|#include \"PDF/PDFDocument.h\"|TrelkPDFCore/Memory/Up.h: includes PDF/PDFDocument.h"
  "TrelkPDFCore/Memory/Angled.h|#include <PDF/PDFDocument.h>|TrelkPDFCore/Memory/Angled.h: includes PDF/PDFDocument.h"
  "TrelkPDFCore/Memory/Spaced.h|  #  include   <Engine/Engine.h>|TrelkPDFCore/Memory/Spaced.h: includes Engine/Engine.h"
  "TrelkPDFCore/Memory/Header.hpp|#include \"PDF/PDFDocument.h\"|TrelkPDFCore/Memory/Header.hpp: includes PDF/PDFDocument.h"
  "TrelkPDFCore/Memory/Source.cc|#include \"Document/Session.h\"|TrelkPDFCore/Memory/Source.cc: includes Document/Session.h"
  "TrelkPDFCore/PDF/Inline.inl|#include <Engine/Engine.h>|TrelkPDFCore/PDF/Inline.inl: includes Engine/Engine.h"
  "TrelkPDF/Views/Beside.cpp|#include \"Workspace/Tabs.h\"|TrelkPDF/Views/Beside.cpp: includes Workspace/Tabs.h"
  "TrelkPDFCore/Models/Window.cpp|#include <QWidget>|includes the Qt Widgets header QWidget"
  "TrelkPDFCore/Stray/New.h|#include <QString>|the folder Stray has no floor")

# Files every tree holds: includes that are all in order, library headers in both forms.
set(BASE_FILES
  "TrelkPDFCore/TrelkError.h|#include <QString>"
  "TrelkPDFCore/Memory/Other.h|#include <QtCore/QByteArray>"
  "TrelkPDFCore/PDF/PDFDocument.h|#include \"Memory/Other.h\"\n#include <mupdf/fitz.h>"
  "TrelkPDF/Widgets/Kit.h|#include <QWidget>\n#include \"PDF/PDFDocument.h\""
  "TrelkPDF/main.cpp|#include \"Widgets/Kit.h\"")

function(write_tree dir)
  file(REMOVE_RECURSE "${dir}")
  foreach(entry IN LISTS BASE_FILES ARGN)
    string(FIND "${entry}" "|" bar)
    string(SUBSTRING "${entry}" 0 ${bar} path)
    math(EXPR start "${bar} + 1")
    string(SUBSTRING "${entry}" ${start} -1 text)
    string(REPLACE "\\n" "\n" text "${text}")
    file(WRITE "${dir}/${path}" "${text}\n")
  endforeach()
endfunction()

set(failures "")
set(index 0)
foreach(case IN LISTS CASES)
  string(REPLACE "|" ";" fields "${case}")
  list(LENGTH fields count)
  list(GET fields 0 path)
  list(GET fields 1 text)
  set(expected "")
  if(count GREATER 2)
    list(GET fields 2 expected)
  endif()
  set(dir "${WORK_DIR}/case${index}")
  write_tree("${dir}" "${path}|${text}")
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${dir} -DWIDGETS_HEADER_DIR=${WIDGETS_HEADER_DIR}
                          -DCORE_LINK_LIBRARIES=Qt6::Core -P ${CHECK_SCRIPT}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(expected STREQUAL "")
    if(NOT result EQUAL 0)
      list(APPEND failures "${path}: a tree in order failed the check:\n${output}")
    endif()
  elseif(result EQUAL 0)
    list(APPEND failures "${path} (${text}): passed the check")
  else()
    string(FIND "${output}" "${expected}" found)
    if(found EQUAL -1)
      list(APPEND failures "${path}: the failure does not name \"${expected}\":\n${output}")
    endif()
  endif()
  file(REMOVE_RECURSE "${dir}")
  math(EXPR index "${index} + 1")
endforeach()

# A core that links Qt Widgets.
write_tree("${WORK_DIR}/links")
execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${WORK_DIR}/links -DWIDGETS_HEADER_DIR=${WIDGETS_HEADER_DIR}
                        "-DCORE_LINK_LIBRARIES=Qt6::Core|Qt6::Widgets" -P ${CHECK_SCRIPT}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0 OR NOT output MATCHES "the core library links Qt6::Widgets")
  list(APPEND failures "a core linking Qt6::Widgets was not caught:\n${output}")
endif()
file(REMOVE_RECURSE "${WORK_DIR}/links")

if(failures)
  string(REPLACE ";" "\n" listed "${failures}")
  message(FATAL_ERROR "Planted layering faults that the check missed:\n${listed}")
endif()
message(STATUS "Every planted layering fault fails the check")
