# Embeds the icons of the shared image lists in kestrelon_services as the Qt resource "MenuImages", drawn at
# build time at each size the list is shown at: list L at W x H is :/menu-images/L-WxH.icons, in index order
# (kestrelon-bake-icons gives the format). The lists come from MenuImages.manifest.
set(KESTRELON_ICON_ROOT "/usr/share/icons" CACHE PATH "Folder of the icon themes that MenuImages.manifest names")

set(_menu_images_manifest "${CMAKE_CURRENT_LIST_DIR}/MenuImages.manifest")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_menu_images_manifest}")
file(STRINGS "${_menu_images_manifest}" _menu_images_lines)

add_executable(kestrelon-bake-icons ${CMAKE_CURRENT_LIST_DIR}/BakeIcons.cpp)
target_link_libraries(kestrelon-bake-icons PRIVATE Qt6::Gui kestrelon_warnings)

set(_menu_images_folder "${CMAKE_BINARY_DIR}/generated/menu-images")
set(_menu_images_baked "")
set(_menu_images_list "")

# Draws the list just read at each of its sizes.
macro(_menu_images_bake_list)
  if(_menu_images_list)
    foreach(_size IN LISTS _menu_images_sizes)
      set(_baked "${_menu_images_folder}/${_menu_images_list}-${_size}x${_size}.icons")
      add_custom_command(OUTPUT "${_baked}"
        COMMAND ${CMAKE_COMMAND} -E make_directory "${_menu_images_folder}"
        COMMAND kestrelon-bake-icons "${_baked}" ${_size} ${_size} ${_menu_images_icons}
        DEPENDS kestrelon-bake-icons ${_menu_images_icons} "${_menu_images_manifest}"
        COMMENT "Drawing the ${_menu_images_list} icons at ${_size} x ${_size}" VERBATIM)
      list(APPEND _menu_images_baked "${_baked}")
    endforeach()
  endif()
endmacro()

# Stops the configure step unless the list just read holds exactly the entries its header announced.
macro(_menu_images_check_list)
  if(_menu_images_list AND NOT _menu_images_next EQUAL _menu_images_expected)
    message(FATAL_ERROR "MenuImages.manifest: list ${_menu_images_list} has ${_menu_images_next} icons, "
                        "its header says ${_menu_images_expected}")
  endif()
endmacro()

foreach(_line IN LISTS _menu_images_lines)
  if(_line MATCHES "^[ \t]*(#.*)?$")
    continue()
  elseif(_line MATCHES "^list[ \t]+([A-Za-z0-9_]+)[ \t]+([0-9,]+)[ \t]+([0-9]+)[ \t]*$")
    _menu_images_check_list()
    _menu_images_bake_list()
    set(_menu_images_list "${CMAKE_MATCH_1}")
    string(REPLACE "," ";" _menu_images_sizes "${CMAKE_MATCH_2}")
    set(_menu_images_expected "${CMAKE_MATCH_3}")
    set(_menu_images_next 0)
    set(_menu_images_icons "")
  elseif(_line MATCHES "^([0-9]+)[ \t]+([^ \t]+)")
    set(_index "${CMAKE_MATCH_1}")
    set(_icon "${KESTRELON_ICON_ROOT}/${CMAKE_MATCH_2}")
    if(NOT _menu_images_list)
      message(FATAL_ERROR "MenuImages.manifest: icon before the first list line: ${_line}")
    endif()
    if(NOT _index EQUAL _menu_images_next)
      message(FATAL_ERROR "MenuImages.manifest: list ${_menu_images_list} expects index ${_menu_images_next}: ${_line}")
    endif()
    if(NOT EXISTS "${_icon}")
      message(FATAL_ERROR "MenuImages.manifest: ${_icon} is not installed (scripts/install-deps installs the themes)")
    endif()
    list(APPEND _menu_images_icons "${_icon}")
    math(EXPR _menu_images_next "${_menu_images_next} + 1")
  else()
    message(FATAL_ERROR "MenuImages.manifest: cannot read the line: ${_line}")
  endif()
endforeach()
_menu_images_check_list()
_menu_images_bake_list()
# Stored uncompressed, so the program reads the pixels where the resource lies.
qt6_add_resources(kestrelon_services MenuImages PREFIX /menu-images BASE "${_menu_images_folder}"
  FILES ${_menu_images_baked} OPTIONS --no-compress)
