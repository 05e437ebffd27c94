# nlohmann/json for the cross build: Debian's header-only package, reached through a folder
# in the build tree that holds only a link to its headers.
if(NOT TARGET nlohmann_json::nlohmann_json)
  set(_nlohmann_root "${CMAKE_BINARY_DIR}/cross-deps/nlohmann_json/include")
  if(NOT EXISTS "${_nlohmann_root}/nlohmann")
    if(NOT EXISTS /usr/include/nlohmann/json.hpp)
      set(nlohmann_json_FOUND FALSE)
      set(nlohmann_json_NOT_FOUND_MESSAGE "/usr/include/nlohmann missing (Debian package nlohmann-json3-dev)")
      return()
    endif()
    file(MAKE_DIRECTORY "${_nlohmann_root}")
    file(CREATE_LINK /usr/include/nlohmann "${_nlohmann_root}/nlohmann" SYMBOLIC)
  endif()
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${_nlohmann_root}"
    INTERFACE_COMPILE_DEFINITIONS "")
endif()
set(nlohmann_json_FOUND TRUE)
