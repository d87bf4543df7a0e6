# The game for the browser: one module (orvane.js + orvane.wasm); the page loads the game's
# files as packages beside it (scripts/build-web).
add_executable(orvane ${CMAKE_SOURCE_DIR}/src/web_main.cpp)
target_link_libraries(orvane PRIVATE orvane_core)
target_compile_options(orvane PRIVATE ${ORVANE_WARNINGS})
# The web back ends may bring their JavaScript halves.
file(GLOB web_js_libraries CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/nubo/platform/*/Web*.js)
foreach(js ${web_js_libraries})
  target_link_options(orvane PRIVATE "--js-library=${js}")
  set_property(TARGET orvane APPEND PROPERTY LINK_DEPENDS ${js})
endforeach()
target_link_options(orvane PRIVATE
  # Debian's emscripten takes Node 20 for a browser unless told which environment it is for.
  -sENVIRONMENT=web
  -sALLOW_MEMORY_GROWTH=1
  -sINITIAL_MEMORY=67108864
  # The game's files come as packages loaded by the page, so the file system stays in.
  -sFORCE_FILESYSTEM=1
  "-sEXPORTED_RUNTIME_METHODS=['addRunDependency','removeRunDependency','FS_createPath','FS_createDataFile','FS_createPreloadedFile','UTF8ToString','ENV']"
  -lGL)
