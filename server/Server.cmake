# orvane-server: the backend (Beast on Asio, SQLite storage) and its tests.
find_package(Boost 1.74 REQUIRED)

file(GLOB server_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
list(REMOVE_ITEM server_sources ${CMAKE_CURRENT_SOURCE_DIR}/src/main.cpp)

# The PostgreSQL migrations are compiled in, in the order of their file names.
pkg_check_modules(PQ REQUIRED IMPORTED_TARGET libpq)
# The web root's gzip made on the fly.
find_package(ZLIB REQUIRED)
file(GLOB pg_migrations CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/migrations/postgresql/*.sql)
list(SORT pg_migrations)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${pg_migrations})
set(pg_migration_entries "")
foreach(m ${pg_migrations})
  file(READ ${m} sql)
  get_filename_component(n ${m} NAME)
  string(APPEND pg_migration_entries "        {\"${n}\", R\"orvane_sql(${sql})orvane_sql\"},\n")
endforeach()
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/src/PgMigrations.cpp.in ${CMAKE_CURRENT_BINARY_DIR}/PgMigrations.cpp @ONLY)
list(APPEND server_sources ${CMAKE_CURRENT_BINARY_DIR}/PgMigrations.cpp)

add_library(orvane_server_core STATIC ${server_sources})
target_include_directories(orvane_server_core PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/src)
target_include_directories(orvane_server_core SYSTEM PUBLIC ${Boost_INCLUDE_DIRS})
target_link_libraries(orvane_server_core PUBLIC
  PkgConfig::SQLITE PkgConfig::PQ ZLIB::ZLIB OpenSSL::Crypto nlohmann_json::nlohmann_json Threads::Threads)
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
    target_link_libraries(test_server PRIVATE PkgConfig::PQ)
    gtest_discover_tests(test_server DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 60)
    # The same suite once more with its data on PostgreSQL (a throwaway cluster on loopback);
    # it skips, saying why, where PostgreSQL cannot run.
    add_test(NAME ServerSuiteOnPostgres
             COMMAND test_server --gtest_filter=ServerApi*:ServerTickets*:ServerAttacks*:ServerAnalytics*)
    set_tests_properties(ServerSuiteOnPostgres PROPERTIES ENVIRONMENT ORVANE_TEST_STORAGE=postgresql TIMEOUT 180
                         SKIP_REGULAR_EXPRESSION "no PostgreSQL here")
  endif()
endif()
