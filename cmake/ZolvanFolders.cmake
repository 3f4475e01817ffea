# zolvan_add_folder(NAME): one object library zolvan_NAME from every .cpp below
# NAME/, except the program entry (entry/main.cpp), which is built on its own.
function(zolvan_add_folder name)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/${name}/*.cpp ${PROJECT_SOURCE_DIR}/${name}/*.c)
  list(FILTER sources EXCLUDE REGEX "/entry/main\\.cpp$")
  if(NOT sources)
    return()
  endif()
  add_library(zolvan_${name} OBJECT ${sources})
  target_include_directories(zolvan_${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(zolvan_${name} PUBLIC
    TBB::tbb SQLite::SQLite3 LibXml2::LibXml2 Boost::headers Threads::Threads)
  zolvan_unity_build(zolvan_${name})
  zolvan_precompile_headers(zolvan_${name})
endfunction()

# zolvan_add_test_folder(NAME): one GoogleTest executable NAME_tests from
# every *_test.cpp in tests/NAME/.
function(zolvan_add_test_folder name)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp)
  if(NOT sources)
    return()
  endif()
  # Each test runs in a temporary working folder of its own.
  add_executable(${name}_tests ${sources} ${PROJECT_SOURCE_DIR}/tests/common/test_working_folder.cpp)
  target_link_libraries(${name}_tests PRIVATE zolvan_lib GTest::gtest GTest::gtest_main GTest::gmock)
  add_dependencies(${name}_tests zolvan_modules)
  target_include_directories(${name}_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_options(${name}_tests PRIVATE ${ZOLVAN_TEST_COMPILE_OPTIONS})
  zolvan_unity_build(${name}_tests BATCH_SIZE ${ZOLVAN_TEST_UNITY_BATCH_SIZE})
  zolvan_precompile_headers(${name}_tests TEST)
  zolvan_use_build_paths(${name}_tests)
  gtest_discover_tests(${name}_tests
    WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${name}
      # Test programs are not beside modules/: the search path finds the
      # libraries the example networks name bare. Each program takes a
      # temporary folder of its own below test-tmp/ of the build folder
      # (tests/common/test_working_folder.cpp), which the set-up of
      # tests/CMakeLists.txt clears of what ended programs left there.
      # (Two properties: the test discovery passes no list as a value.)
      ENVIRONMENT "ZOLVAN_MODULE_PATH=${PROJECT_BINARY_DIR}/modules"
      ENVIRONMENT_MODIFICATION "TMPDIR=set:${PROJECT_BINARY_DIR}/test-tmp"
      FIXTURES_REQUIRED zolvan_test_tmp)
endfunction()

# zolvan_use_build_paths(TARGET): TARGET's files know the checkout's folders
# (ZOLVAN_SOURCE_DIR, ZOLVAN_BINARY_DIR, ZOLVAN_TEST_DATA_DIR) through
# tests/common/build_paths.h and one generated file, so that no command line
# names them and the compiler cache serves clones in other folders.
function(zolvan_use_build_paths target)
  set(generated ${PROJECT_BINARY_DIR}/generated/build_paths.cpp)
  configure_file(${PROJECT_SOURCE_DIR}/tests/common/build_paths.cpp.in ${generated} @ONLY)
  target_sources(${target} PRIVATE ${generated})
  # The test programs' precompiled header brings it; any other precompiled
  # header would be passed over behind a file forced in ahead of it.
  get_target_property(pch_kind ${target} ZOLVAN_PCH_KIND)
  if(pch_kind STREQUAL "tests")
    return()
  endif()
  if(pch_kind)
    set_target_properties(${target} PROPERTIES DISABLE_PRECOMPILE_HEADERS ON PRECOMPILE_HEADERS_REUSE_FROM "")
  endif()
  target_compile_options(${target} PRIVATE -include ${PROJECT_SOURCE_DIR}/tests/common/build_paths.h)
endfunction()
