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
  _zolvan_cold_code(zolvan_${name})
endfunction()

# _zolvan_cold_code(TARGET): the sources of TARGET that lie in a folder of
# ZOLVAN_COLD_CODE_FOLDERS, or are a batch of such a folder's files (named
# after the folder, see zolvan_unity_build), get ZOLVAN_COLD_CODE_OPTIONS.
function(_zolvan_cold_code target)
  if(NOT ZOLVAN_COLD_CODE_OPTIONS)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  set(unity_dir ${CMAKE_CURRENT_BINARY_DIR}/unity/${target})
  foreach(src IN LISTS sources)
    if(src MATCHES "^\\$<")
      continue()
    endif()
    foreach(folder IN LISTS ZOLVAN_COLD_CODE_FOLDERS)
      string(REPLACE "/" "_" folder_id "${folder}")
      if(src MATCHES "^${PROJECT_SOURCE_DIR}/${folder}/" OR src MATCHES "^${unity_dir}/${folder_id}_([A-Za-z0-9_]+_)?[0-9]+\\.cpp$")
        set_property(SOURCE ${src} APPEND PROPERTY COMPILE_OPTIONS ${ZOLVAN_COLD_CODE_OPTIONS})
        # A header precompiled with optimisation serves no file compiled
        # without it (clang refuses it: __OPTIMIZE__ differs).
        if("-O0" IN_LIST ZOLVAN_COLD_CODE_OPTIONS)
          set_property(SOURCE ${src} PROPERTY SKIP_PRECOMPILE_HEADERS ON)
        endif()
        break()
      endif()
    endforeach()
  endforeach()
endfunction()

# zolvan_add_test_folder(NAME): one GoogleTest executable NAME_tests from
# every *_test.cpp in tests/NAME/.
function(zolvan_add_test_folder name)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp)
  if(ZOLVAN_TESTS_SHIPPED_BUILD_ONLY AND NOT name IN_LIST zolvan_shipped_build_whole_folders)
    # A test file that asks whether it runs under the sanitizers has runs
    # that only this build makes in full; those the caller lists in
    # zolvan_shipped_build_test_files hold for this build only; those it
    # lists in zolvan_shipped_build_whole_folders keep every file. The folder's
    # helper sources (no _test.cpp) come along, since those files may use them.
    set(kept "")
    set(has_test OFF)
    foreach(source IN LISTS sources)
      if(NOT source MATCHES "_test\\.cpp$")
        list(APPEND kept ${source})
        continue()
      endif()
      file(STRINGS ${source} asks REGEX "kSanitized|UnderSanitizers\\(" LIMIT_COUNT 1)
      file(RELATIVE_PATH relative ${CMAKE_CURRENT_SOURCE_DIR} ${source})
      if(asks OR relative IN_LIST zolvan_shipped_build_test_files)
        list(APPEND kept ${source})
        set(has_test ON)
      endif()
    endforeach()
    if(NOT has_test)
      return()
    endif()
    set(sources ${kept})
  endif()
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
  if(ZOLVAN_TEST_FILES_PER_PROCESS GREATER 0 AND NOT name IN_LIST zolvan_test_folders_one_process_per_test)
    # Starting and ending a process costs more than most tests under the
    # sanitizers (the loader, the leak check at exit). GoogleTest deals the
    # tests out over the processes in turn, so the long ones of a file
    # spread; a failing test is named in its process's output.
    list(FILTER sources INCLUDE REGEX "_test\\.cpp$")
    list(LENGTH sources files)
    math(EXPR processes "(${files} + ${ZOLVAN_TEST_FILES_PER_PROCESS} - 1) / ${ZOLVAN_TEST_FILES_PER_PROCESS}")
    math(EXPR last "${processes} - 1")
    foreach(index RANGE ${last})
      math(EXPR number "${index} + 1")
      set(test ${name}_tests.${number}of${processes})
      add_test(NAME ${test} COMMAND ${name}_tests WORKING_DIRECTORY ${PROJECT_BINARY_DIR})
      set_tests_properties(${test} PROPERTIES LABELS ${name}
        ENVIRONMENT "ZOLVAN_MODULE_PATH=${PROJECT_BINARY_DIR}/modules;GTEST_TOTAL_SHARDS=${processes};GTEST_SHARD_INDEX=${index}"
        ENVIRONMENT_MODIFICATION "TMPDIR=set:${PROJECT_BINARY_DIR}/test-tmp"
        FIXTURES_REQUIRED zolvan_test_tmp)
      if(name IN_LIST zolvan_test_folders_started_first)
        set_tests_properties(${test} PROPERTIES COST 100)
      endif()
    endforeach()
    return()
  endif()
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
