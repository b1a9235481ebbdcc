# SQLite 3, the database of the traffic history, as the target
# quorix::sqlite3. On Linux it is the system's library (Debian's
# libsqlite3-dev, found by pkg-config). The Windows program links SQLite's
# public-domain amalgamation (one sqlite3.c), which
# `tools/install-deps.sh windows` fetches into .deps/sqlite; it is
# compiled here with the program's own cross compiler, without our warnings.
if(WIN32)
  enable_language(C)
  set(QUORIX_SQLITE_AMALGAMATION "${CMAKE_SOURCE_DIR}/.deps/sqlite"
      CACHE PATH "The directory with SQLite's amalgamation (sqlite3.c, sqlite3.h) for the Windows build")
  if(NOT EXISTS "${QUORIX_SQLITE_AMALGAMATION}/sqlite3.c" OR NOT EXISTS "${QUORIX_SQLITE_AMALGAMATION}/sqlite3.h")
    message(FATAL_ERROR "SQLite's amalgamation is not in ${QUORIX_SQLITE_AMALGAMATION}: "
                        "run `bash tools/install-deps.sh windows` (or set QUORIX_SQLITE_AMALGAMATION)")
  endif()
  add_library(quorix_sqlite3 STATIC "${QUORIX_SQLITE_AMALGAMATION}/sqlite3.c")
  target_include_directories(quorix_sqlite3 SYSTEM PUBLIC "${QUORIX_SQLITE_AMALGAMATION}")
  # Serialized threading (the library's default), no extension loading, and
  # double-quoted strings refused as the SQLite authors advise.
  target_compile_definitions(quorix_sqlite3 PRIVATE SQLITE_THREADSAFE=1 SQLITE_OMIT_LOAD_EXTENSION SQLITE_DQS=0)
  target_compile_options(quorix_sqlite3 PRIVATE -w)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(QUORIX_SQLITE REQUIRED IMPORTED_TARGET sqlite3)
  add_library(quorix_sqlite3 INTERFACE)
  target_link_libraries(quorix_sqlite3 INTERFACE PkgConfig::QUORIX_SQLITE)
endif()
add_library(quorix::sqlite3 ALIAS quorix_sqlite3)
