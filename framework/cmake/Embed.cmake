# Builds files into the executable as C++ byte arrays, at configure time. CMake re-runs
# (and the arrays are made again) when an embedded file changes or a file is added.
#
#   fw_embed_script(TARGET <target> FUNCTION <ns::name> FILE <file.js>)
#     adds `std::string_view <ns::name>()` returning the file's bytes.
#
#   fw_embed_configuration(TARGET <target> FUNCTION <ns::name> CONFIG_DIR <dir>
#                          [SUBSTITUTE <VAR>...])
#     adds `const fw::EmbeddedConfig& <ns::name>()`: every file under CONFIG_DIR (paths
#     relative to it, "app.json", "capabilities/page.json"), each first copied with "@VAR@"
#     replaced as configure_file(@ONLY) would, and every file under the folder app.json's
#     "pageSet" names (relative to CONFIG_DIR; no member, no pages) as a page of the
#     embedded page set ("/index.html"). Each VAR of SUBSTITUTE must be
#     defined. Each PNG of app.json's bundle icons becomes one of the window icons (by its
#     file name, in the list's order). Files are stored as they are, uncompressed. A TARGET
#     that does not exist yet is made as a static library linked to fw::core.
#
#   fw_bundle_icons(CONFIG_DIR <dir> PNG <var> ICO <var>)
#     reads app.json's "bundle": {"icons": [...]}, paths relative to the folder that holds
#     CONFIG_DIR: sets the PNG var to the PNG images (the window icons of every platform)
#     and the ICO var to the .ico file (the Windows executable's icon; empty when there is
#     none). A file that does not exist, a second .ico, or a kind no build uses fails.
include_guard(GLOBAL)

set(_FW_INCLUDE_DIR "${CMAKE_CURRENT_LIST_DIR}/../include")

# Sets <out> to a C++ string literal (split over lines) holding the bytes of <file>, and
# <out>_SIZE to their count.
function(_fw_byte_literal out file)
  file(READ "${file}" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  # 32 bytes to a line, then each byte as an escape.
  string(REPEAT "[0-9a-f]" 64 line)
  string(REGEX REPLACE "(${line})" "\\1\"\n    \"" split "${hex}")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${split}")
  set(${out} "\"${escaped}\"" PARENT_SCOPE)
  set(${out}_SIZE ${size} PARENT_SCOPE)
endfunction()

# Splits "a::b::name" into the namespace "a::b" (empty when none) and "name".
function(_fw_split_function qualified ns_out name_out)
  string(FIND "${qualified}" "::" at REVERSE)
  if(at EQUAL -1)
    set(${ns_out} "" PARENT_SCOPE)
    set(${name_out} "${qualified}" PARENT_SCOPE)
  else()
    string(SUBSTRING "${qualified}" 0 ${at} ns)
    math(EXPR rest "${at} + 2")
    string(SUBSTRING "${qualified}" ${rest} -1 name)
    set(${ns_out} "${ns}" PARENT_SCOPE)
    set(${name_out} "${name}" PARENT_SCOPE)
  endif()
endfunction()

# Writes <path> only when its content changes, so that an unchanged file is not rebuilt.
function(_fw_write_if_changed path content)
  file(WRITE "${path}.new" "${content}")
  configure_file("${path}.new" "${path}" COPYONLY)
  file(REMOVE "${path}.new")
endfunction()

function(_fw_add_generated target source)
  if(NOT TARGET ${target})
    add_library(${target} STATIC)
    target_link_libraries(${target} PUBLIC fw::core)
  endif()
  target_sources(${target} PRIVATE "${source}")
  target_include_directories(${target} PRIVATE "${_FW_INCLUDE_DIR}")
endfunction()

function(fw_bundle_icons)
  cmake_parse_arguments(ARG "" "CONFIG_DIR;PNG;ICO" "" ${ARGN})
  get_filename_component(config_dir "${ARG_CONFIG_DIR}" ABSOLUTE)
  get_filename_component(base_dir "${config_dir}" DIRECTORY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${config_dir}/app.json")
  file(READ "${config_dir}/app.json" app_json)
  set(where "${config_dir}/app.json, bundle.icons")
  set(pngs "")
  set(ico "")
  string(JSON bundle_type ERROR_VARIABLE no_bundle TYPE "${app_json}" bundle)
  if(NOT no_bundle)
    string(JSON icons_type ERROR_VARIABLE no_icons TYPE "${app_json}" bundle icons)
    if(NOT no_icons)
      if(NOT icons_type STREQUAL "ARRAY")
        message(FATAL_ERROR "${where}: must be a list of files")
      endif()
      string(JSON count LENGTH "${app_json}" bundle icons)
      if(count GREATER 0)
        math(EXPR last "${count} - 1")
        foreach(i RANGE ${last})
          string(JSON icon GET "${app_json}" bundle icons ${i})
          get_filename_component(path "${icon}" ABSOLUTE BASE_DIR "${base_dir}")
          if(NOT EXISTS "${path}")
            message(FATAL_ERROR "${where}: ${icon} does not exist (${path})")
          endif()
          set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${path}")
          string(TOLOWER "${icon}" lower)
          if(lower MATCHES "\\.png$")
            list(APPEND pngs "${path}")
          elseif(lower MATCHES "\\.ico$" AND NOT ico)
            set(ico "${path}")
          elseif(lower MATCHES "\\.ico$")
            message(FATAL_ERROR "${where}: ${icon} is a second .ico; the Windows executable takes one")
          else()
            message(FATAL_ERROR "${where}: ${icon} is of a kind no build uses (PNG: window icons, ICO: Windows executable)")
          endif()
        endforeach()
      endif()
    endif()
  endif()
  set(${ARG_PNG} "${pngs}" PARENT_SCOPE)
  set(${ARG_ICO} "${ico}" PARENT_SCOPE)
endfunction()

function(fw_embed_script)
  cmake_parse_arguments(ARG "" "TARGET;FUNCTION;FILE" "" ${ARGN})
  get_filename_component(file "${ARG_FILE}" ABSOLUTE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${file}")
  _fw_split_function("${ARG_FUNCTION}" ns name)
  _fw_byte_literal(bytes "${file}")
  set(code "// Generated from ${file} by fw_embed_script; do not edit.\n#include <string_view>\n\n")
  if(ns)
    string(APPEND code "namespace ${ns} {\n")
  endif()
  string(APPEND code "std::string_view ${name}() {\n  static const char bytes[] =\n    ${bytes};\n"
                     "  return {bytes, ${bytes_SIZE}};\n}\n")
  if(ns)
    string(APPEND code "}  // namespace ${ns}\n")
  endif()
  string(MAKE_C_IDENTIFIER "${ARG_FUNCTION}" stem)
  set(out "${CMAKE_CURRENT_BINARY_DIR}/embedded/${stem}.cpp")
  _fw_write_if_changed("${out}" "${code}")
  _fw_add_generated(${ARG_TARGET} "${out}")
endfunction()

function(fw_embed_configuration)
  cmake_parse_arguments(ARG "" "TARGET;FUNCTION;CONFIG_DIR" "SUBSTITUTE" ${ARGN})
  get_filename_component(config_dir "${ARG_CONFIG_DIR}" ABSOLUTE)
  foreach(var IN LISTS ARG_SUBSTITUTE)
    if(NOT DEFINED ${var})
      message(FATAL_ERROR "fw_embed_configuration: ${var} is to be substituted but is not defined")
    endif()
  endforeach()
  file(READ "${config_dir}/app.json" app_json)
  # The member's former name would leave the page set out without a word.
  string(JSON former ERROR_VARIABLE no_former GET "${app_json}" frontend)
  if(NOT no_former)
    message(FATAL_ERROR "fw_embed_configuration: app.json's \"frontend\" is now called \"pageSet\"")
  endif()
  string(JSON page_set ERROR_VARIABLE no_page_set GET "${app_json}" pageSet)
  set(page_set_dir "")
  if(NOT no_page_set)
    get_filename_component(page_set_dir "${page_set}" ABSOLUTE BASE_DIR "${config_dir}")
    if(NOT IS_DIRECTORY "${page_set_dir}")
      message(FATAL_ERROR "fw_embed_configuration: app.json's \"pageSet\" ${page_set} is not a folder (${page_set_dir})")
    endif()
  endif()

  string(MAKE_C_IDENTIFIER "${ARG_FUNCTION}" stem)
  set(copies "${CMAKE_CURRENT_BINARY_DIR}/embedded/${stem}")
  _fw_split_function("${ARG_FUNCTION}" ns name)

  set(arrays "")
  set(files "")
  set(index 0)
  file(GLOB_RECURSE config_files CONFIGURE_DEPENDS RELATIVE "${config_dir}" "${config_dir}/*")
  list(SORT config_files)
  foreach(rel IN LISTS config_files)
    # string(CONFIGURE) substitutes as configure_file(@ONLY) does, but keeps the bytes as
    # they are (configure_file adds a line break to a file that does not end with one).
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${config_dir}/${rel}")
    file(READ "${config_dir}/${rel}" content)
    string(CONFIGURE "${content}" content @ONLY)
    _fw_write_if_changed("${copies}/${rel}" "${content}")
    _fw_byte_literal(bytes "${copies}/${rel}")
    string(APPEND arrays "const char file${index}[] =\n    ${bytes};\n")
    string(APPEND files "      {\"${rel}\", {file${index}, ${bytes_SIZE}}},\n")
    math(EXPR index "${index} + 1")
  endforeach()

  set(pages "")
  if(page_set_dir)
    file(GLOB_RECURSE page_files CONFIGURE_DEPENDS RELATIVE "${page_set_dir}" "${page_set_dir}/*")
    list(SORT page_files)
    foreach(rel IN LISTS page_files)
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${page_set_dir}/${rel}")
      _fw_byte_literal(bytes "${page_set_dir}/${rel}")
      string(APPEND arrays "const char file${index}[] =\n    ${bytes};\n")
      string(APPEND pages "      {\"/${rel}\", {file${index}, ${bytes_SIZE}}},\n")
      math(EXPR index "${index} + 1")
    endforeach()
  endif()

  set(icons "")
  fw_bundle_icons(CONFIG_DIR "${config_dir}" PNG window_icons ICO windows_icon)
  foreach(icon IN LISTS window_icons)
    get_filename_component(icon_name "${icon}" NAME)
    _fw_byte_literal(bytes "${icon}")
    string(APPEND arrays "const char file${index}[] =\n    ${bytes};\n")
    string(APPEND icons "      {\"${icon_name}\", {file${index}, ${bytes_SIZE}}},\n")
    math(EXPR index "${index} + 1")
  endforeach()

  string(CONCAT code "// Generated by fw_embed_configuration from ${config_dir}; do not edit.\n"
           "#include \"framework/config.hpp\"\n\nnamespace {\n" "${arrays}" "}  // namespace\n\n")
  if(ns)
    string(APPEND code "namespace ${ns} {\n")
  endif()
  string(APPEND code "const fw::EmbeddedConfig& ${name}() {\n"
                     "  static const fw::EmbeddedConfig config{\n    {\n${files}    },\n    {\n${pages}    },\n"
                     "    {\n${icons}    }};\n"
                     "  return config;\n}\n")
  if(ns)
    string(APPEND code "}  // namespace ${ns}\n")
  endif()
  set(out "${copies}.cpp")
  _fw_write_if_changed("${out}" "${code}")
  _fw_add_generated(${ARG_TARGET} "${out}")
endfunction()
