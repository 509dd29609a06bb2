# Precompiled headers. The user-interface program's core library and its QML module spend most of
# their compile time parsing Qt's headers (each compiled view is a generated unit that includes the
# QML engine's headers); every test program parses GoogleTest and the standard library. Off with
# -DTARVELIN_PCH=OFF, for example to check that each file includes what it uses.
option(TARVELIN_PCH "Precompile the headers of yarvik's libraries and of the test programs" ON)

function(tarvelin_precompile_headers target)
  if(TARVELIN_PCH)
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()

# The headers nearly every test unit includes.
set(TARVELIN_TEST_HEADERS <gtest/gtest.h> <algorithm> <array> <atomic> <chrono> <cmath> <condition_variable>
  <cstdint> <cstdio> <cstdlib> <cstring> <filesystem> <fstream> <functional> <future> <map> <memory> <mutex>
  <optional> <sstream> <stdexcept> <string> <thread> <vector>)
# Half the plain test units reach asio through the sockets and the plugin's core they test.
set(TARVELIN_PLAIN_TEST_HEADERS <asio.hpp>)
# The tests of yarvik's core: the Qt headers of core's own units, the test support's and QSignalSpy.
set(TARVELIN_QT_TEST_HEADERS <QObject> <QString> <QStringList> <QList> <QHash> <QVariant> <QJsonObject>
  <QJsonArray> <QJsonDocument> <QTimer> <QDateTime> <QUrl> <QtDebug> <QPointer> <QCoreApplication>
  <QGuiApplication> <QThread> <QDeadlineTimer> <QDir> <QFile> <QTemporaryDir> <QSettings> <QSignalSpy>)

# Test programs share one precompiled header per kind (plain, or built on yarvik's core): a header
# is precompiled once per tree instead of once per program. A program may only reuse a header
# built with its own compile flags and with no definition it lacks, so each kind is precompiled by
# a small program of its own that links what every program of that kind links, and nothing more.
function(_tarvelin_test_header_program name)
  set(source ${CMAKE_BINARY_DIR}/${name}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "int main() { return 0; }\n")
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE ${ARGN})
  target_compile_options(${name} PRIVATE -pthread ${TARVELIN_TEST_CODE_OPTIONS})
endfunction()

function(tarvelin_reuse_test_headers target)
  if(NOT TARVELIN_PCH)
    return()
  endif()
  get_target_property(libs ${target} LINK_LIBRARIES)
  if("yarvik_core" IN_LIST libs)
    # QtTest defines the test program's own folders (QT_TESTCASE_BUILDDIR, QT_TESTCASE_SOURCEDIR) for
    # QFINDTESTDATA, which no test uses: with a value per folder, gcc would set the shared header
    # aside in every unit (its headers test the definitions). Without them the header fits all.
    if(TARGET Qt6::Test)
      get_target_property(qt_test_definitions Qt6::Test INTERFACE_COMPILE_DEFINITIONS)
      list(FILTER qt_test_definitions EXCLUDE REGEX "^QT_TESTCASE_(BUILD|SOURCE)DIR=")
      set_target_properties(Qt6::Test PROPERTIES INTERFACE_COMPILE_DEFINITIONS "${qt_test_definitions}")
    endif()
    set(headers_from tarvelin_qt_test_headers)
    if(NOT TARGET ${headers_from})
      _tarvelin_test_header_program(${headers_from} yarvik_core GTest::gtest Threads::Threads)
      # QtTest's headers without its definitions, which name each program's own folders.
      target_include_directories(${headers_from} SYSTEM PRIVATE
        $<TARGET_PROPERTY:Qt6::Test,INTERFACE_INCLUDE_DIRECTORIES>)
      target_precompile_headers(${headers_from} PRIVATE ${TARVELIN_TEST_HEADERS} ${TARVELIN_QT_TEST_HEADERS})
    endif()
    # AUTOMOC's collection unit is empty in these programs (their moc output is included by the tests'
    # own files): loading the header would be all of its cost.
    get_target_property(binary_dir ${target} BINARY_DIR)
    set_source_files_properties(${binary_dir}/${target}_autogen/mocs_compilation.cpp TARGET_DIRECTORY ${target}
      PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    # Where the compiler sets a header aside (gcc does, for a flag it finds changed), it reads the
    # headers themselves: QtTest's among them.
    target_include_directories(${target} SYSTEM PRIVATE $<TARGET_PROPERTY:Qt6::Test,INTERFACE_INCLUDE_DIRECTORIES>)
  else()
    # Qt brings its own flags (-fPIC); such programs without yarvik's core compile their own way.
    foreach(lib IN LISTS libs)
      if(lib MATCHES "^Qt6::")
        return()
      endif()
    endforeach()
    set(headers_from tarvelin_test_headers)
    if(NOT TARGET ${headers_from})
      _tarvelin_test_header_program(${headers_from} GTest::gtest Threads::Threads)
      target_precompile_headers(${headers_from} PRIVATE ${TARVELIN_TEST_HEADERS} ${TARVELIN_PLAIN_TEST_HEADERS})
    endif()
  endif()
  target_precompile_headers(${target} REUSE_FROM ${headers_from})
  # Some libraries' pkg-config flags compile their users with -pthread, and clang refuses a header
  # precompiled with another setting of it: every test program and header is compiled with it.
  # Likewise the optimisation level: gcc may even crash on a header built at another one, so a test
  # program in a folder whose code keeps the tree's level (the peers') still compiles as a test.
  target_compile_options(${target} PRIVATE -pthread ${TARVELIN_TEST_CODE_OPTIONS})
endfunction()
