# Bakes build/game from the baker and its data. The command reruns only when the baker or a data
# input changed; the baker itself rewrites only files whose bytes differ.
pkg_check_modules(PANGOFT2 REQUIRED IMPORTED_TARGET pangoft2)
target_link_libraries(orvane-bake PRIVATE PkgConfig::PANGOFT2)
# Instrument sounds and music are played by FluidSynth from a General MIDI sound font.
pkg_check_modules(FLUIDSYNTH REQUIRED IMPORTED_TARGET fluidsynth)
target_link_libraries(orvane-bake PRIVATE PkgConfig::FLUIDSYNTH)
set(ORVANE_SOUND_FONT /usr/share/sounds/sf3/MuseScore_General_Lite.sf3 CACHE FILEPATH
  "General MIDI sound font the baker plays scores with")
target_compile_definitions(orvane-bake PRIVATE ORVANE_DEFAULT_SOUND_FONT="${ORVANE_SOUND_FONT}")
if(ORVANE_BAKE_ASSETS AND NOT EXISTS ${ORVANE_SOUND_FONT})
  message(FATAL_ERROR "No sound font at ${ORVANE_SOUND_FONT}: run scripts/setup (it installs musescore-general-soundfont-small)")
endif()

set(ORVANE_SOUND_BANK ${CMAKE_SOURCE_DIR}/assets/sounds/bank.json)
file(GLOB ORVANE_SOUND_SCORES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/sounds/scores/*.score)
set(ORVANE_FONT_FILES
  /usr/share/fonts/truetype/comfortaa/Comfortaa-Bold.ttf
  /usr/share/fonts/truetype/comfortaa/Comfortaa-Regular.ttf
  /usr/share/fonts/truetype/lato/Lato-Regular.ttf
  /usr/share/fonts/truetype/lato/Lato-Bold.ttf)

if(ORVANE_BAKE_ASSETS)
  set(bake_font_args)
  foreach(f ${ORVANE_FONT_FILES})
    list(APPEND bake_font_args --font ${f})
  endforeach()
  set(bake_sheets)
  foreach(s background1 background2 title1 title2 effects field characters)
    list(APPEND bake_sheets ${ORVANE_GAME_DIR}/${s}.json
      ${ORVANE_GAME_DIR}/${s}x1.png ${ORVANE_GAME_DIR}/${s}x2.png ${ORVANE_GAME_DIR}/${s}x4.png)
  endforeach()
  add_custom_command(
    OUTPUT ${ORVANE_GAME_DIR}/bake.stamp
    BYPRODUCTS ${bake_sheets} ${ORVANE_GAME_DIR}/animation.json
    COMMAND $<TARGET_FILE:orvane-bake> --out ${ORVANE_GAME_DIR} --bank ${ORVANE_SOUND_BANK}
      --soundfont ${ORVANE_SOUND_FONT} ${bake_font_args}
    # The sound font's license travels with the sounds made from it.
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_SOURCE_DIR}/assets/sounds/soundfont-license.txt
      ${ORVANE_GAME_DIR}/sounds/soundfont-license.txt
    COMMAND ${CMAKE_COMMAND} -E touch ${ORVANE_GAME_DIR}/bake.stamp
    DEPENDS orvane-bake ${ORVANE_SOUND_BANK} ${ORVANE_SOUND_SCORES} ${ORVANE_SOUND_FONT} ${ORVANE_FONT_FILES}
      ${CMAKE_SOURCE_DIR}/assets/sounds/soundfont-license.txt
    COMMENT "Baking sprite sheets, sounds and fonts into game/"
    VERBATIM)
  add_custom_target(orvane-bake-assets ALL DEPENDS ${ORVANE_GAME_DIR}/bake.stamp)
endif()

# The role share pictures: a tool of their own (tools/bake/SharePictures.cpp, kept out of the
# baker) renders their art-library symbols into game/share/ whenever the art changes.
set(ORVANE_SHARE_SRC ${CMAKE_CURRENT_SOURCE_DIR}/bake/SharePictures.cpp)
if(EXISTS ${ORVANE_SHARE_SRC} AND TARGET orvane-bake)
  get_target_property(bake_sources orvane-bake SOURCES)
  list(REMOVE_ITEM bake_sources ${ORVANE_SHARE_SRC})
  set_target_properties(orvane-bake PROPERTIES SOURCES "${bake_sources}")
  add_executable(orvane-share-pictures ${ORVANE_SHARE_SRC})
  target_link_libraries(orvane-share-pictures PRIVATE nubo_platform PkgConfig::PANGOFT2)
  target_compile_options(orvane-share-pictures PRIVATE ${ORVANE_WARNINGS})
  if(ORVANE_BAKE_ASSETS)
    file(GLOB share_art CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/art/*.json)
    add_custom_command(
      OUTPUT ${ORVANE_GAME_DIR}/share/share.stamp
      COMMAND $<TARGET_FILE:orvane-share-pictures> --art ${CMAKE_SOURCE_DIR}/assets/art --out ${ORVANE_GAME_DIR}
      COMMAND ${CMAKE_COMMAND} -E touch ${ORVANE_GAME_DIR}/share/share.stamp
      DEPENDS orvane-share-pictures ${share_art}
      COMMENT "Rendering the share pictures into game/share/"
      VERBATIM)
    add_custom_target(orvane-share-pictures-bake ALL DEPENDS ${ORVANE_GAME_DIR}/share/share.stamp)
  endif()
endif()
