# zolvan_add_folder(NAME): one object library zolvan_NAME from every .cpp below
# NAME/, except the program entry (app/main.cpp), the tests and the shipped
# run-time libraries (platform/modules/), which are built on their own.
function(zolvan_add_folder name)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/${name}/*.cpp ${PROJECT_SOURCE_DIR}/${name}/*.c)
  list(FILTER sources EXCLUDE REGEX "/platform/modules/")
  list(FILTER sources EXCLUDE REGEX "/app/main\\.cpp$")
  if(NOT sources)
    return()
  endif()
  add_library(zolvan_${name} OBJECT ${sources})
  target_include_directories(zolvan_${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(zolvan_${name} PUBLIC
    TBB::tbb SQLite::SQLite3 LibXml2::LibXml2 Boost::headers Threads::Threads)
endfunction()

# zolvan_add_test_folder(NAME): one GoogleTest executable NAME_tests from
# every *_test.cpp in tests/NAME/.
function(zolvan_add_test_folder name)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name}_tests ${sources})
  target_link_libraries(${name}_tests PRIVATE zolvan_lib GTest::gtest GTest::gtest_main GTest::gmock)
  add_dependencies(${name}_tests zolvan_modules)
  target_include_directories(${name}_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_definitions(${name}_tests PRIVATE
    ZOLVAN_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data"
    ZOLVAN_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    ZOLVAN_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${name}_tests
    WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${name}
      # Test programs are not beside modules/: the search path finds the
      # libraries the example networks name bare.
      ENVIRONMENT "ZOLVAN_MODULE_PATH=${PROJECT_BINARY_DIR}/modules")
endfunction()
