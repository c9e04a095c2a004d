# cmake -DAPP_DIR=<app folder> -P screen-boundaries.cmake
#
# Fails when a screen folder reaches into another screen folder: a C++ file that includes a
# header of another screen, or a QML file that uses a component from another screen's qml/.
# What two screens share lives in services/ (one folder per area) or design/ (the look), or
# in a Kit, so each screen can change alone.
# The infrastructure folders (shell, design, settings, history, services and its areas) may
# not reach into screens
# either; the one exception is a shell file (C++ or QML) whose first line says it wires
# the screens.
# Every other folder of APP_DIR that holds sources or QML counts as a screen, so a new
# screen is covered without an edit here. Headers and components are matched by bare file
# name, as the build resolves them (every app folder is on the include path, every QML
# file lands in the one flat module).

cmake_minimum_required(VERSION 3.20)

if(NOT APP_DIR OR NOT IS_DIRECTORY "${APP_DIR}")
  message(FATAL_ERROR "screen-boundaries: APP_DIR must name the app folder")
endif()

set(infrastructure shell design settings history services)
set(not_sources tests packaging translations)

file(GLOB entries LIST_DIRECTORIES true "${APP_DIR}/*")
set(folders "")
foreach(entry IN LISTS entries)
  get_filename_component(folder "${entry}" NAME)
  if(IS_DIRECTORY "${entry}" AND NOT folder IN_LIST not_sources)
    list(APPEND folders "${folder}")
  endif()
endforeach()
file(GLOB areas LIST_DIRECTORIES true "${APP_DIR}/services/*")
foreach(entry IN LISTS areas)
  get_filename_component(area "${entry}" NAME)
  if(IS_DIRECTORY "${entry}" AND NOT area STREQUAL "qml")
    list(APPEND folders "services/${area}")
    list(APPEND infrastructure "services/${area}")
  endif()
endforeach()

# Owner folder of each screen header and screen QML component.
set(screen_headers "")
set(screen_components "")
foreach(folder IN LISTS folders)
  if(folder IN_LIST infrastructure)
    continue()
  endif()
  file(GLOB headers "${APP_DIR}/${folder}/*.hpp" "${APP_DIR}/${folder}/*.h")
  foreach(header IN LISTS headers)
    get_filename_component(name "${header}" NAME)
    list(APPEND screen_headers "${name}")
    set("owner_of_${name}" "${folder}")
  endforeach()
  file(GLOB components "${APP_DIR}/${folder}/qml/*.qml")
  foreach(component IN LISTS components)
    get_filename_component(name "${component}" NAME_WE)
    list(APPEND screen_components "${name}")
    set("owner_of_qml_${name}" "${folder}")
  endforeach()
endforeach()

set(crossings "")
foreach(folder IN LISTS folders)
  file(GLOB sources "${APP_DIR}/${folder}/*.cpp" "${APP_DIR}/${folder}/*.hpp" "${APP_DIR}/${folder}/*.h")
  foreach(source IN LISTS sources)
    file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    if(folder STREQUAL "shell")
      file(STRINGS "${source}" first_line LIMIT_COUNT 1)
      if(first_line MATCHES "^// Wires the screens")
        continue()
      endif()
    endif()
    get_filename_component(source_name "${source}" NAME)
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" header "${line}")
      if(header IN_LIST screen_headers AND NOT owner_of_${header} STREQUAL folder)
        list(APPEND crossings "${folder}/${source_name} includes ${header} of ${owner_of_${header}}/")
      endif()
    endforeach()
  endforeach()

  file(GLOB qml_files "${APP_DIR}/${folder}/qml/*.qml")
  foreach(qml IN LISTS qml_files)
    if(folder STREQUAL "shell")
      file(STRINGS "${qml}" first_line LIMIT_COUNT 1)
      if(first_line MATCHES "^// Wires the screens")
        continue()
      endif()
    endif()
    file(READ "${qml}" text)
    get_filename_component(qml_name "${qml}" NAME)
    foreach(component IN LISTS screen_components)
      if(owner_of_qml_${component} STREQUAL folder)
        continue()
      endif()
      # An instance of the component: "Name {".
      if(text MATCHES "(^|[^A-Za-z0-9_.])${component}[ \t\r\n]*{")
        list(APPEND crossings "${folder}/qml/${qml_name} uses ${component} of ${owner_of_qml_${component}}/qml/")
      endif()
    endforeach()
  endforeach()
endforeach()

list(LENGTH crossings count)
if(count GREATER 0)
  list(SORT crossings)
  foreach(crossing IN LISTS crossings)
    message("${crossing}")
  endforeach()
  message(FATAL_ERROR "${count} screen boundary crossing(s): move what the screens share to services/, design/ or a Kit")
endif()
message("No screen reaches into another screen.")
