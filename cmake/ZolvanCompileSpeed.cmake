# How the build keeps its compile time down: translation units in batches
# (unity build) and precompiled headers for the standard library, oneTBB and
# GoogleTest. Both follow targets and folders, never lists of file names, so
# moving or adding a file needs no edit here.
#
# Neither changes what is compiled or how it is optimised: a batch is a
# generated file that includes its members one after the other with the
# target's own flags, and a precompiled header holds only third-party
# headers every file may include anyway. Both hide a missing #include; build
# with -DZOLVAN_UNITY_BUILD=OFF -DZOLVAN_PRECOMPILED_HEADERS=OFF to check
# that each file stands alone.

option(ZOLVAN_UNITY_BUILD "Compile the sources of the program and of each test program in batches" ON)
# Each batch pays once for the precompiled header and the project's headers
# (about 2.5 s with gcc), so the program's folders take larger batches:
# with 16 files a batch, its compile costs about a seventh less CPU time
# than with 8. The test programs' files keep smaller batches.
set(ZOLVAN_UNITY_BATCH_SIZE 16 CACHE STRING "Most source files of the program compiled in one batch of the unity build")
set(ZOLVAN_TEST_UNITY_BATCH_SIZE 8 CACHE STRING "Most source files of a test program compiled in one batch of the unity build")
# clang writes the build folder's path into a precompiled header, and the
# compiler cache hashes the header with the files that use it: a clone in
# another folder (CI's) would find nothing another clone compiled. With the
# cache and clang, the batches alone are the cheaper choice.
set(zolvan_pch_default ON)
if(CCACHE_PROGRAM AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(zolvan_pch_default OFF)
endif()
option(ZOLVAN_PRECOMPILED_HEADERS "Precompile the standard library, oneTBB and GoogleTest headers" ${zolvan_pch_default})

# The third-party headers most files include, or that the widely included
# kernel records pull in (oneTBB's allocator and locks). Boost stays out:
# few files use it, and each of those only the part it needs.
set(ZOLVAN_PCH_HEADERS
  <algorithm> <any> <array> <atomic> <chrono> <cinttypes> <cmath> <cstddef> <cstdint> <cstdio>
  <cstdlib> <cstring> <deque> <exception> <filesystem> <fstream> <functional> <iomanip>
  <iostream> <istream> <iterator> <limits> <list> <map> <memory> <mutex> <new> <optional>
  <ostream> <set> <span> <sstream> <stdexcept> <string> <string_view> <system_error>
  <thread> <tuple> <type_traits> <unordered_map> <unordered_set> <utility> <variant> <vector>
  <oneapi/tbb/spin_mutex.h> <oneapi/tbb/tbb_allocator.h> <oneapi/tbb/task_arena.h>
  <oneapi/tbb/parallel_for.h> <oneapi/tbb/blocked_range.h>)

# _zolvan_file_scope_names(FILE NAMES_VAR FLAGS_VAR): the names FILE declares
# at file scope (constants, variables, functions, types, aliases, macros),
# read from the lines that start in the first column, as every file here
# writes them inside its namespaces. A name a file brings in with a
# using-declaration counts as its own: it stays visible after the file.
# FLAGS_VAR gets "using" when the file has a using-directive at file scope
# and the macros it defines, each as "macro:NAME".
function(_zolvan_file_scope_names file names_var flags_var)
  file(STRINGS "${file}" lines REGEX "^[A-Za-z_#]")
  set(names)
  set(flags)
  foreach(line IN LISTS lines)
    if(line MATCHES "^#[ \t]*define[ \t]+([A-Za-z_][A-Za-z0-9_]*)")
      list(APPEND names "${CMAKE_MATCH_1}")
      list(APPEND flags "macro:${CMAKE_MATCH_1}")
    elseif(line MATCHES "^#" OR line MATCHES "^(namespace|template|public|private|protected|extern \"C\" *{)")
    elseif(line MATCHES "^using namespace ")
      list(APPEND flags using)
    elseif(line MATCHES "^using +([A-Za-z_][A-Za-z0-9_]*) *=")
      list(APPEND names "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^using +(typename +)?[A-Za-z_:][A-Za-z0-9_:]*::([A-Za-z_][A-Za-z0-9_]*) *;")
      # a using-declaration: the name stays visible in the files after it
      list(APPEND names "${CMAKE_MATCH_2}")
    elseif(line MATCHES "^(struct|class|union|enum|enum class|enum struct) +([A-Za-z_][A-Za-z0-9_]*)[^;]*$"
           OR line MATCHES "^(struct|class|union|enum|enum class|enum struct) +([A-Za-z_][A-Za-z0-9_]*)[^;]*{")
      list(APPEND names "${CMAKE_MATCH_2}")
    elseif(line MATCHES "^[^(=]*[^A-Za-z0-9_:]([A-Za-z_][A-Za-z0-9_]*) *(\\[[^]]*\\])? *(=[^=]|= *$|{)")
      # a variable or constant with its initialiser (which may start on the
      # next line)
      list(APPEND names "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^(struct|class|union|enum|friend|extern) ")
      # a forward declaration of a type or an extern declaration: nothing
      # of the file's own
    elseif(line MATCHES "^[^(=;]*[^A-Za-z0-9_:]([A-Za-z_][A-Za-z0-9_]*) *(\\[[^]]*\\])? *;")
      # a variable without an initialiser
      list(APPEND names "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^[^(=]*[^A-Za-z0-9_:](operator *[^ (]+|[A-Za-z_][A-Za-z0-9_]*) *\\(")
      # a function (a member's definition has its class and :: before the name)
      string(MAKE_C_IDENTIFIER "${CMAKE_MATCH_1}" name)
      list(APPEND names "${name}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES names)
  set(${names_var} "${names}" PARENT_SCOPE)
  set(${flags_var} "${flags}" PARENT_SCOPE)
endfunction()

# _zolvan_header_constants(VAR): the names of the form k<Upper>... that any
# header of the source tree mentions, read once per configure run. Such a
# name may be declared by a header, or used by one of its macros, so a batch
# never renames it.
function(_zolvan_header_constants var)
  get_property(known GLOBAL PROPERTY ZOLVAN_HEADER_CONSTANTS_READ)
  if(NOT known)
    file(GLOB top LIST_DIRECTORIES true RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/*)
    set(headers)
    foreach(entry IN LISTS top)
      # Build folders (build/, build-asan/ ...) hold no header of ours.
      if(IS_DIRECTORY ${PROJECT_SOURCE_DIR}/${entry} AND NOT entry MATCHES "^(build|\\.)")
        file(GLOB_RECURSE found ${PROJECT_SOURCE_DIR}/${entry}/*.h ${PROJECT_SOURCE_DIR}/${entry}/*.hpp
          ${PROJECT_SOURCE_DIR}/${entry}/*.inc)
        list(APPEND headers ${found})
      endif()
    endforeach()
    set(constants)
    foreach(header IN LISTS headers)
      file(STRINGS "${header}" lines REGEX "k[A-Z]")
      foreach(line IN LISTS lines)
        string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*" words "${line}")
        list(FILTER words INCLUDE REGEX "^k[A-Z]")
        list(APPEND constants ${words})
      endforeach()
    endforeach()
    list(REMOVE_DUPLICATES constants)
    set_property(GLOBAL PROPERTY ZOLVAN_HEADER_CONSTANTS "${constants}")
    set_property(GLOBAL PROPERTY ZOLVAN_HEADER_CONSTANTS_READ ON)
  endif()
  get_property(constants GLOBAL PROPERTY ZOLVAN_HEADER_CONSTANTS)
  set(${var} "${constants}" PARENT_SCOPE)
endfunction()

# _zolvan_lists_meet(A B RESULT_VAR): whether the lists named A and B have
# a name in common.
function(_zolvan_lists_meet a b result_var)
  set(meet OFF)
  foreach(name IN LISTS ${a})
    if(name IN_LIST ${b})
      set(meet ON)
      break()
    endif()
  endforeach()
  set(${result_var} ${meet} PARENT_SCOPE)
endfunction()

# zolvan_unity_build(TARGET [BATCH_SIZE N]): replaces TARGET's C++ sources
# below the source folder by batches of at most N (ZOLVAN_UNITY_BATCH_SIZE)
# files of one folder. A batch includes its members by their path from the
# source folder, which is on every target's include path: the batch files
# then read the same in every clone, and the compiler cache serves a clone
# in another folder.
#
# Files of one batch share one translation unit, so two files that declare
# the same name at file scope (a constant, a helper in an unnamed namespace,
# a macro) never share a batch: the second would redefine the first's, or an
# unqualified call could find the other file's overload. A file with a
# using-directive at file scope comes last in its batch, and a file's own
# macros end with it. Names are read from the files at configure time; a
# clash a later edit brings in shows as a redefinition in the batch: rename
# the file-local name, or configure again.
#
# Constants are the exception (kModule, kSource: most files of a folder name
# their own): a constant named k<Upper>... that no header of the source tree
# names is the file's own, and a batch renames it in the file that brings it
# a second time, with a macro around that file's #include. Without this,
# every one of a folder's files that names its module compiled on its own.
#
# A name that a using-directive brings in is hidden by the same name that
# another file of the batch declares at file scope in the enclosing
# namespace (its unnamed namespace is the same one there): the file would
# read the other file's constant in place of the header's, silently, and
# only in the batches of a build that holds both files. So a file with a
# using-directive never shares a batch with a file that declares at file
# scope a word it uses but does not declare itself.
#
# A file that cannot share a batch at all says so, and why, on a line of its
# own:
#   // Compiled alone: <why>
function(zolvan_unity_build target)
  if(NOT ZOLVAN_UNITY_BUILD)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "BATCH_SIZE" "")
  set(batch_size ${ZOLVAN_UNITY_BATCH_SIZE})
  if(arg_BATCH_SIZE)
    set(batch_size ${arg_BATCH_SIZE})
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(target_dir ${target} SOURCE_DIR)
  _zolvan_header_constants(header_constants)
  set(kept)
  set(dirs)
  set(count 0)
  foreach(src IN LISTS sources)
    if(src MATCHES "^\\$<")
      list(APPEND kept "${src}")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY ${target_dir} NORMALIZE OUTPUT_VARIABLE path)
    # Generated files (under the build folder) stay on their own.
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${path}" NORMALIZE in_tree)
    cmake_path(IS_PREFIX PROJECT_BINARY_DIR "${path}" NORMALIZE generated)
    if(NOT in_tree OR generated OR NOT path MATCHES "\\.cpp$")
      list(APPEND kept "${src}")
      continue()
    endif()
    cmake_path(RELATIVE_PATH path BASE_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE rel)
    file(STRINGS "${path}" alone REGEX "^// Compiled alone: " LIMIT_COUNT 1)
    if(alone)
      list(APPEND kept "${src}")
      continue()
    endif()
    _zolvan_file_scope_names("${path}" names flags)
    # The file's own constants may meet the same name in the batch (renamed
    # there); its other names may not.
    set(own)
    set(fixed)
    foreach(name IN LISTS names)
      if(name MATCHES "^k[A-Z]" AND NOT name IN_LIST header_constants AND NOT "macro:${name}" IN_LIST flags)
        list(APPEND own ${name})
      else()
        list(APPEND fixed ${name})
      endif()
    endforeach()
    if("using" IN_LIST flags)
      # Every word it uses (comments too, erring towards a batch more).
      file(READ "${path}" text)
      string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*" words "${text}")
      list(REMOVE_DUPLICATES words)
      if(names)
        list(REMOVE_ITEM words ${names})
      endif()
      set(words_${count} "${words}")
    endif()
    set(names_${count} "${names}")
    set(fixed_${count} "${fixed}")
    set(own_${count} "${own}")
    set(flags_${count} "${flags}")
    set(rel_${count} "${rel}")
    cmake_path(GET rel PARENT_PATH dir)
    string(MAKE_C_IDENTIFIER "${dir}" dir_id)
    list(APPEND dirs ${dir_id})
    list(APPEND files_${dir_id} ${count})
    math(EXPR count "${count} + 1")
  endforeach()
  list(REMOVE_DUPLICATES dirs)

  set(batches)
  set(unity_dir ${CMAKE_CURRENT_BINARY_DIR}/unity/${target})
  foreach(dir_id IN LISTS dirs)
    set(files ${files_${dir_id}})
    list(LENGTH files n)
    if(n EQUAL 1)
      list(APPEND kept "${PROJECT_SOURCE_DIR}/${rel_${files}}")
      continue()
    endif()
    # As many batches as the size allows, filled evenly in the folder's
    # order (neighbours share most headers); a file that clashes with a
    # batch goes to the next one that has room, else opens another.
    math(EXPR batch_count "(${n} + ${batch_size} - 1) / ${batch_size}")
    math(EXPR room "(${n} + ${batch_count} - 1) / ${batch_count}")
    set(open 0)
    foreach(i IN LISTS files)
      set(placed -1)
      set(b 0)
      while(placed EQUAL -1)
        if(b EQUAL open)
          set(members_${b})
          set(taken_${b})
          set(fixed_taken_${b})
          set(using_${b} OFF)
          set(used_${b})
          math(EXPR open "${open} + 1")
        endif()
        list(LENGTH members_${b} size)
        set(fits ON)
        if(size GREATER_EQUAL room)
          set(fits OFF)
        elseif("using" IN_LIST flags_${i} AND using_${b})
          set(fits OFF)
        else()
          _zolvan_lists_meet(fixed_${i} taken_${b} fixed_meets)
          _zolvan_lists_meet(own_${i} fixed_taken_${b} own_meets)
          # A name the batch's file with a using-directive reads from there.
          set(hides OFF)
          if("using" IN_LIST flags_${i})
            _zolvan_lists_meet(taken_${b} words_${i} hides)
          elseif(used_${b})
            _zolvan_lists_meet(names_${i} used_${b} hides)
          endif()
          if(fixed_meets OR own_meets OR hides)
            set(fits OFF)
          endif()
        endif()
        if(fits)
          set(placed ${b})
        else()
          math(EXPR b "${b} + 1")
        endif()
      endwhile()
      list(APPEND members_${placed} ${i})
      list(APPEND taken_${placed} ${names_${i}})
      list(APPEND fixed_taken_${placed} ${fixed_${i}})
      if("using" IN_LIST flags_${i})
        set(using_${placed} ON)
        set(used_${placed} "${words_${i}}")
      endif()
    endforeach()

    math(EXPR last "${open} - 1")
    foreach(b RANGE ${last})
      list(LENGTH members_${b} size)
      if(size EQUAL 1)
        list(APPEND kept "${PROJECT_SOURCE_DIR}/${rel_${members_${b}}}")
        continue()
      endif()
      set(ordered)
      set(using_last)
      foreach(i IN LISTS members_${b})
        if("using" IN_LIST flags_${i})
          list(APPEND using_last ${i})
        else()
          list(APPEND ordered ${i})
        endif()
      endforeach()
      set(text "// Generated by the build: one batch of the unity build of ${target}.\n")
      set(seen)
      set(position 0)
      foreach(i IN LISTS ordered using_last)
        # A constant an earlier member named already gets another name here.
        set(renamed)
        foreach(name IN LISTS own_${i})
          if(name IN_LIST seen)
            list(APPEND renamed ${name})
            string(APPEND text "#define ${name} ${name}_batch_member_${position}\n")
          endif()
        endforeach()
        list(APPEND seen ${names_${i}})
        string(APPEND text "#include \"${rel_${i}}\"\n")
        foreach(name IN LISTS renamed)
          string(APPEND text "#undef ${name}\n")
        endforeach()
        foreach(flag IN LISTS flags_${i})
          if(flag MATCHES "^macro:(.*)")
            string(APPEND text "#undef ${CMAKE_MATCH_1}\n")
          endif()
        endforeach()
        math(EXPR position "${position} + 1")
      endforeach()
      set(batch_file ${unity_dir}/${dir_id}_${b}.cpp)
      # Written only when it changed, so that a configure run alone
      # recompiles nothing.
      file(WRITE ${unity_dir}/new/${dir_id}_${b}.cpp "${text}")
      configure_file(${unity_dir}/new/${dir_id}_${b}.cpp ${batch_file} COPYONLY)
      list(APPEND batches ${batch_file})
    endforeach()
  endforeach()
  set_property(TARGET ${target} PROPERTY SOURCES ${kept} ${batches})
endfunction()

# zolvan_precompile_headers(TARGET [TEST]): TARGET uses the precompiled
# headers of its kind. A header is precompiled once per kind, by a small
# target of its own with the flags of its users (the compiler refuses a
# precompiled header made with other code-generation flags): one for the
# program's object libraries, one for programs (benchmarks and fuzz targets)
# and, with TEST, one for the test programs that adds GoogleTest and the
# build paths.
function(zolvan_precompile_headers target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "TEST" "" "")
  if(NOT ZOLVAN_PRECOMPILED_HEADERS OR CMAKE_DISABLE_PRECOMPILE_HEADERS)
    return()
  endif()
  get_target_property(type ${target} TYPE)
  if(arg_TEST)
    set(kind tests)
  elseif(type STREQUAL "EXECUTABLE")
    set(kind programs)
  else()
    set(kind objects)
  endif()
  set(owner zolvan_pch_${kind})
  if(NOT TARGET ${owner})
    set(stub ${PROJECT_BINARY_DIR}/generated/pch_${kind}.cpp)
    if(kind STREQUAL "objects")
      file(WRITE ${stub}.new "// Generated by the build: compiles the precompiled headers of the program's folders.\n")
      configure_file(${stub}.new ${stub} COPYONLY)
      add_library(${owner} OBJECT ${stub})
    else()
      # Programs compile as position-independent executables, unlike the
      # object libraries: their precompiled header comes from a program.
      file(WRITE ${stub}.new "// Generated by the build: compiles the precompiled headers of the ${kind}.\nint main() { return 0; }\n")
      configure_file(${stub}.new ${stub} COPYONLY)
      add_executable(${owner} ${stub})
      set_target_properties(${owner} PROPERTIES EXCLUDE_FROM_ALL ON)
    endif()
    target_include_directories(${owner} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
    # The usage requirements (definitions above all) of what the users link.
    target_link_libraries(${owner} PRIVATE TBB::tbb SQLite::SQLite3 LibXml2::LibXml2 Threads::Threads)
    set(headers ${ZOLVAN_PCH_HEADERS})
    if(kind STREQUAL "objects")
      target_link_libraries(${owner} PRIVATE Boost::headers)
    else()
      target_link_libraries(${owner} PRIVATE Boost::serialization Boost::program_options Boost::system)
    endif()
    if(kind STREQUAL "tests")
      target_link_libraries(${owner} PRIVATE GTest::gtest GTest::gmock)
      # The build paths come with the precompiled header: a file forced in
      # ahead of it would keep the compiler from using it.
      list(APPEND headers <gtest/gtest.h> ${PROJECT_SOURCE_DIR}/tests/common/build_paths.h)
      # The tests' own options (the sanitizer build's -O0) change the code
      # generation too: without them here the compiler refuses the header.
      target_compile_options(${owner} PRIVATE ${ZOLVAN_TEST_COMPILE_OPTIONS})
    endif()
    target_precompile_headers(${owner} PRIVATE ${headers})
    # clang checks the time stamps of the headers a precompiled header was
    # made from; a clone has its own, and the compiler cache's copy of the
    # header would be refused there.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
      target_compile_options(${owner} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
    endif()
  endif()
  target_precompile_headers(${target} REUSE_FROM ${owner})
  set_property(TARGET ${target} PROPERTY ZOLVAN_PCH_KIND ${kind})
endfunction()
