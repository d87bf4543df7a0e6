# orvane-server: the backend (Beast on Asio, SQLite storage) and its tests.
find_package(Boost 1.74 REQUIRED)

file(GLOB server_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
list(REMOVE_ITEM server_sources ${CMAKE_CURRENT_SOURCE_DIR}/src/main.cpp)

add_library(orvane_server_core STATIC ${server_sources})
target_include_directories(orvane_server_core PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/src)
target_include_directories(orvane_server_core SYSTEM PUBLIC ${Boost_INCLUDE_DIRS})
target_link_libraries(orvane_server_core PUBLIC
  PkgConfig::SQLITE OpenSSL::Crypto nlohmann_json::nlohmann_json Threads::Threads)
target_compile_options(orvane_server_core PRIVATE ${ORVANE_WARNINGS})
target_compile_definitions(orvane_server_core PRIVATE
  ORVANE_SOURCE_CONFIGURATION="${CMAKE_SOURCE_DIR}/assets/config/default_configuration.json")

add_executable(orvane-server ${CMAKE_CURRENT_SOURCE_DIR}/src/main.cpp)
target_link_libraries(orvane-server PRIVATE orvane_server_core)
target_compile_options(orvane-server PRIVATE ${ORVANE_WARNINGS})
target_compile_definitions(orvane-server PRIVATE ORVANE_SERVER_VERSION="${PROJECT_VERSION}")

# Seeds a database with many players for load runs.
file(GLOB server_tools CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tools/*.cpp)
foreach(t ${server_tools})
  get_filename_component(n ${t} NAME_WE)
  add_executable(${n} ${t})
  target_link_libraries(${n} PRIVATE orvane_server_core)
  target_compile_options(${n} PRIVATE ${ORVANE_WARNINGS})
endforeach()

if(ORVANE_BUILD_TESTS)
  enable_testing()
  find_package(GTest REQUIRED)
  include(GoogleTest)
  file(GLOB server_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(server_tests)
    add_executable(test_server ${server_tests})
    target_link_libraries(test_server PRIVATE orvane_server_core GTest::gtest GTest::gtest_main)
    target_compile_options(test_server PRIVATE ${ORVANE_WARNINGS})
    target_compile_definitions(test_server PRIVATE
      ORVANE_SERVER_BIN="$<TARGET_FILE:orvane-server>"
      ORVANE_SERVER_FIXTURES="${CMAKE_CURRENT_SOURCE_DIR}/tests/fixtures")
    target_link_libraries(test_server PRIVATE PkgConfig::SQLITE)
    add_dependencies(test_server orvane-server)
    gtest_discover_tests(test_server DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 60)
  endif()
endif()
