# The browser build: the C libraries come from a prefix of wasm builds (scripts/web-deps prints
# it), read through their pkg-config files and linked statically.
set(NUBO_WEB ON)
set(NUBO_WEB_DEPS "" CACHE PATH "Prefix of the C libraries built for wasm (scripts/web-deps prints it)")
if(NOT NUBO_WEB_DEPS OR NOT EXISTS ${NUBO_WEB_DEPS}/lib/pkgconfig)
  message(FATAL_ERROR "NUBO_WEB_DEPS must name the wasm library prefix: -DNUBO_WEB_DEPS=$(scripts/web-deps)")
endif()
# The game's files are mounted here in the browser's file system.
set(ORVANE_GAME_DIR /game)
# The baked game (fonts, atlases, sounds, art, configuration) comes from a native build.
set(ORVANE_WEB_GAME_DIR ${CMAKE_SOURCE_DIR}/build/game CACHE PATH "Baked game directory of a native build")

if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE Release CACHE STRING "" FORCE)
endif()
# -O3 buys little over -O2 here and links much slower.
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG")
set(CMAKE_C_FLAGS_RELEASE "-O2 -DNDEBUG")

add_compile_definitions(NUBO_WEB=1)
# emscripten's clang knows -Wshadow but not GCC's -Wshadow=local.
list(REMOVE_ITEM ORVANE_WARNINGS -Wshadow=local)
# EM_ASM names its arguments $0, $1...
list(APPEND ORVANE_WARNINGS -Wno-dollar-in-identifier-extension)
# The game reports bad data by exceptions; emscripten leaves catching off unless asked.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)

# Only the prefix's pkg-config files, never the host's.
set(ENV{PKG_CONFIG_LIBDIR} ${NUBO_WEB_DEPS}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
unset(ENV{PKG_CONFIG_SYSROOT_DIR})

# An interface target of pkg-config modules, static flags: the prefix holds only archives.
function(web_dependency target)
  string(MAKE_C_IDENTIFIER ${target} var)
  pkg_check_modules(${var} REQUIRED ${ARGN})
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  # Not as system headers: emscripten puts its own old SDL headers on the system path, and
  # these must come first.
  target_include_directories(${target} INTERFACE ${${var}_STATIC_INCLUDE_DIRS})
  target_compile_options(${target} INTERFACE ${${var}_STATIC_CFLAGS_OTHER})
  target_link_options(${target} INTERFACE ${${var}_STATIC_LDFLAGS})
endfunction()

web_dependency(web_sdl2 sdl2)
web_dependency(web_cairo cairo cairo-ft pixman-1 freetype2 harfbuzz libpng zlib)
web_dependency(web_md libmd)

# nlohmann/json is header only: its Debian headers are used as they are, through a folder of
# their own so the host's other headers stay out of the wasm compile.
set(web_json_include ${CMAKE_BINARY_DIR}/web-include)
file(MAKE_DIRECTORY ${web_json_include})
if(NOT EXISTS ${web_json_include}/nlohmann)
  file(CREATE_LINK /usr/include/nlohmann ${web_json_include}/nlohmann SYMBOLIC)
endif()
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${web_json_include})
