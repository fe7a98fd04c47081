# qv_include_root(<target> <PUBLIC|PRIVATE|INTERFACE> <folders...>)
# Gives target an include root of its own in the build folder, in which each
# folder appears under the name code includes it by: its path from the
# repository root, without a leading "src/" ("Gmv/Kernel/GString.h",
# "Quivrance/Core/LuaManager.h"). A library's root is public, so a target sees
# its own folders and those of the libraries it links, and nothing else: an
# include that goes up a layer does not compile.
function(qv_include_root target scope)
  set(root ${CMAKE_BINARY_DIR}/include-roots/${target})
  foreach(folder IN LISTS ARGN)
    get_filename_component(folder ${folder} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    file(RELATIVE_PATH spelling ${PROJECT_SOURCE_DIR} ${folder})
    string(REGEX REPLACE "^src/" "" spelling "${spelling}")
    get_filename_component(parent ${root}/${spelling} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(REMOVE ${root}/${spelling})
    file(CREATE_LINK ${folder} ${root}/${spelling} SYMBOLIC)
  endforeach()
  target_include_directories(${target} ${scope} ${root})
endfunction()

# qv_unity_batches(<target> <option>)
# With the option on, the target's files compile in batches of
# QV_UNITY_BATCH_SIZE (eight), each batch one translation unit (CMake's unity
# build): the headers its files share (OGRE's, the standard library's, the
# test framework's) are read once a batch instead of once a file. Names in a
# file's anonymous namespace, its static functions and its macros must then
# differ from the other files' of its target; a file that cannot leave them
# sets SKIP_UNITY_BUILD_INCLUSION and compiles on its own. The targets are
# listed in the global property <option>_TARGETS either way.
function(qv_unity_batches target option)
  set_property(GLOBAL APPEND PROPERTY ${option}_TARGETS ${target})
  if(NOT ${option})
    return()
  endif()
  if(QV_UNITY_REVERSED AND option STREQUAL "QV_UNITY_LIBS")
    # CMake batches a target's files in their order: reversed, each file has
    # before it the files that followed it (QV_UNITY_REVERSED).
    get_target_property(sources ${target} SOURCES)
    list(REVERSE sources)
    set_property(TARGET ${target} PROPERTY SOURCES ${sources})
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${QV_UNITY_BATCH_SIZE})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # A batch includes its files like headers: a type in a file's anonymous
    # namespace that a member of another type holds would be taken for one
    # in a header.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# qv_library(<target> [DEPS <libs...>] [EXCLUDE <paths...>])
# A static library of every .cpp under the calling directory, except the
# files and folders given to EXCLUDE (relative to it); its headers are
# included by their path from the repository root (qv_include_root), and its
# dependencies' headers come with the libraries it links.
function(qv_library target)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${excluded}(/|$)")
  endforeach()
  if(NOT sources)
    # A subsystem not yet written still gives a target others can link.
    set(sources ${CMAKE_CURRENT_BINARY_DIR}/${target}_empty.cpp)
    file(WRITE ${sources} "// no sources yet\n")
  endif()
  add_library(${target} STATIC ${sources})
  qv_unity_batches(${target} QV_UNITY_LIBS)
  qv_include_root(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  if(ARG_DEPS)
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  endif()
endfunction()

# qv_test_code(<target>)
# Marks a target as test code: its files compile with QV_TEST_CODE_OPTIMIZATION,
# which comes after the build type's flags and so takes their place.
function(qv_test_code target)
  if(QV_TEST_CODE_OPTIMIZATION)
    target_compile_options(${target} PRIVATE ${QV_TEST_CODE_OPTIMIZATION})
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      # GCC's flow analysis at the lower levels takes the cleanup of a
      # new-expression whose operator new may return null for a read of an
      # uninitialised value.
      target_compile_options(${target} PRIVATE -Wno-maybe-uninitialized)
    endif()
  endif()
endfunction()

# qv_test_main(<name> [<define>])
# The main of the test programs (tests/support/TestMain.cpp): sound on the
# null output, the source folder named and, built with QV_TEST_NEEDS_DISPLAY,
# a private X display when the program finds none. Made once, by the first program that needs it.
function(qv_test_main name)
  if(TARGET ${name})
    return()
  endif()
  add_library(${name} STATIC ${PROJECT_SOURCE_DIR}/tests/support/TestMain.cpp)
  qv_test_code(${name})
  target_link_libraries(${name} PUBLIC GTest::gtest)
  target_compile_definitions(${name} PRIVATE QV_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  qv_include_root(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  if(ARGN)
    target_compile_definitions(${name} PRIVATE ${ARGN})
    target_link_libraries(${name} PUBLIC X11::X11)
  endif()
endfunction()

# qv_gtest(<target> [DISPLAY] SOURCES <files...> DEPS <libs...>)
# A GoogleTest program registered with CTest: each of its tests is a CTest
# test, listed when CTest runs so that a build without a display still
# configures; with QV_TESTS_PER_PROGRAM (CI), the program is one CTest test
# (unless QV_TESTS_PER_TEST_PROGRAMS names it).
# DISPLAY: the program draws through OpenGL and starts its own Xvfb when it
# finds no X display. Besides the headers of what it links, a test sees the test folders
# ("tests/support/..." and, from the tests folder, "resource/MemoryArchive.h").
function(qv_gtest target)
  cmake_parse_arguments(ARG "DISPLAY" "" "SOURCES;DEPS" ${ARGN})
  if(ARG_DISPLAY)
    set(main qv_test_main_display)
    qv_test_main(${main} QV_TEST_NEEDS_DISPLAY)
  else()
    set(main qv_test_main)
    qv_test_main(${main})
  endif()
  add_executable(${target} ${ARG_SOURCES})
  qv_unity_batches(${target} QV_UNITY_TESTS)
  qv_test_code(${target})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock ${main})
  qv_include_root(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(QV_TESTS_PER_PROGRAM AND NOT target IN_LIST QV_TESTS_PER_TEST_PROGRAMS)
    # One CTest test per program: its tests run in one process, as they do
    # when the program is run by hand (a process per test would start OGRE,
    # a GL context or the sanitizers' runtime again for each).
    add_test(NAME ${target} COMMAND ${target} --gtest_brief=1)
    set_tests_properties(${target} PROPERTIES
                         WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
                         ENVIRONMENT "QV_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
                         TIMEOUT 1800)
  else()
    # Listing a program's tests starts it once; on a loaded machine a program
    # that starts OGRE can take longer than CTest's default five seconds.
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST
                         DISCOVERY_TIMEOUT 120
                         WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
                         PROPERTIES ENVIRONMENT "QV_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  endif()
endfunction()

# qv_test_objects(<target> SOURCES <files...> [DEPS <libs...>])
# Test code that several test programs take (an environment, a helper),
# compiled once as an object library: a program links <target> and takes
# its objects whole, a test environment that registers itself among them.
# It compiles as a test program's files do: as test code, seeing the test
# folders, with the headers of DEPS, which the programs link. A file that
# includes the whole of OGRE (the visuals' and the video windows'
# environments) stays in each program's batches: on its own it costs more
# than its second copy there.
function(qv_test_objects target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${target} OBJECT ${ARG_SOURCES})
  qv_test_code(${target})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS} GTest::gtest GTest::gmock)
  qv_include_root(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
endfunction()

# qv_add_child_dirs([GMV_PATTERN <regex>] [GMV_ONLY_OPTION <variable>])
# Adds every subfolder that has a CMakeLists.txt. In a movie-player-only
# build, or when the option named by GMV_ONLY_OPTION is on, only folders whose
# name matches GMV_PATTERN are added.
function(qv_add_child_dirs)
  cmake_parse_arguments(ARG "" "GMV_PATTERN;GMV_ONLY_OPTION" "" ${ARGN})
  set(gmv_only ${QV_GMV_ONLY})
  if(ARG_GMV_ONLY_OPTION)
    if(${ARG_GMV_ONLY_OPTION})
      set(gmv_only ON)
    endif()
  endif()
  if(NOT ARG_GMV_PATTERN)
    set(ARG_GMV_PATTERN "^gmv")
  endif()
  file(GLOB children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      get_filename_component(name ${child} NAME)
      if(gmv_only AND NOT name MATCHES "${ARG_GMV_PATTERN}")
        continue()
      endif()
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# qv_headless_buffers()
# Library qv_headless_buffers: OGRE's buffers in memory for a root without
# a render system (tests/support/HeadlessBufferManager.cpp), compiled once
# for the tests' support library and the media and texture drivers' replays
# (qv_engine_fuzz_driver, HEADLESS_BUFFERS). Made by the first that needs
# it. It compiles with OGRE's headers and flags and links nothing: those
# who take it link OGRE, in their own order.
function(qv_headless_buffers)
  if(TARGET qv_headless_buffers)
    return()
  endif()
  add_library(qv_headless_buffers STATIC ${PROJECT_SOURCE_DIR}/tests/support/HeadlessBufferManager.cpp)
  target_include_directories(qv_headless_buffers PRIVATE ${PROJECT_SOURCE_DIR})
  target_include_directories(qv_headless_buffers SYSTEM PRIVATE
                             $<TARGET_PROPERTY:PkgConfig::OGRE,INTERFACE_INCLUDE_DIRECTORIES>)
  target_compile_options(qv_headless_buffers PRIVATE $<TARGET_PROPERTY:PkgConfig::OGRE,INTERFACE_COMPILE_OPTIONS>)
endfunction()

# qv_engine_fuzz_driver(<name> <sources...> [HEADLESS_BUFFERS] [LINKS <libraries...>])
# An engine fuzz target's driver: <name>_fuzz under libFuzzer in the
# sanitized tree (QV_FUZZ), else <name>_replay in the plain tree, the same
# driver without libFuzzer, which replays inputs under valgrind
# (tools/ci/lib/replay-under-valgrind.sh). Either lands in the build's fuzz/
# folder, linking the LINKS libraries (qv_resource when none are named: a
# driver of a lower layer links only that, and the sanitized tree builds no
# more for it) and seeing the repository's root; the made target's name is
# left in <name>_DRIVER for the caller to add to. HEADLESS_BUFFERS gives it
# the tests' buffer manager without a render system: the fuzz target
# compiles the file among its own, as it always has (its executable, whose
# layout its runs follow, stays the same: linked from a library, the object
# moved and the closing lines with it), the replay takes the one library.
function(qv_engine_fuzz_driver name)
  cmake_parse_arguments(ARG "HEADLESS_BUFFERS" "" "LINKS" ${ARGN})
  if(NOT ARG_LINKS)
    set(ARG_LINKS qv_resource)
  endif()
  if(QV_FUZZ)
    set(driver ${name}_fuzz)
    set(own_files ${ARG_UNPARSED_ARGUMENTS})
    if(ARG_HEADLESS_BUFFERS)
      list(APPEND own_files ${PROJECT_SOURCE_DIR}/tests/support/HeadlessBufferManager.cpp)
    endif()
    add_executable(${driver} ${own_files})
    target_link_options(${driver} PRIVATE -fsanitize=fuzzer)
  else()
    set(driver ${name}_replay)
    add_executable(${driver} ${ARG_UNPARSED_ARGUMENTS})
    # The replaying main, compiled once for every driver.
    if(NOT TARGET qv_replay_main)
      add_library(qv_replay_main OBJECT ${PROJECT_SOURCE_DIR}/fuzz/common/ReplayMain.cpp)
    endif()
    target_link_libraries(${driver} PRIVATE qv_replay_main)
    if(ARG_HEADLESS_BUFFERS)
      qv_headless_buffers()
      target_link_libraries(${driver} PRIVATE qv_headless_buffers)
    endif()
  endif()
  target_link_libraries(${driver} PRIVATE ${ARG_LINKS})
  target_include_directories(${driver} PRIVATE ${PROJECT_SOURCE_DIR})
  set_target_properties(${driver} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  set(${name}_DRIVER ${driver} PARENT_SCOPE)
endfunction()

# qv_linked_targets(<out> <targets...>)
# The targets given and every target they link, directly or through others.
function(qv_linked_targets out)
  set(seen)
  set(queue ${ARGN})
  while(queue)
    list(POP_FRONT queue target)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" target "${target}")
    if(NOT TARGET "${target}" OR target IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${target})
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(linked ${target} ${property})
      if(linked)
        list(APPEND queue ${linked})
      endif()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# qv_directory_programs(<out> <folder>)
# The executables defined in a folder the build added and in those under it.
function(qv_directory_programs out folder)
  set(programs)
  get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      list(APPEND programs ${target})
    endif()
  endforeach()
  get_property(children DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
  foreach(child IN LISTS children)
    qv_directory_programs(child_programs ${child})
    list(APPEND programs ${child_programs})
  endforeach()
  set(${out} ${programs} PARENT_SCOPE)
endfunction()

# qv_syntax_only_batches(<library>)
# <library>_include_order: the library's files in its batches, compiled with
# its flags for errors alone (cmake/syntax-only.sh): no code is made, and
# nothing links it. Made at the end of the configuration, when the library's
# files and flags are all known; its files keep the properties their folder
# gave them (a file compiled on its own stays on its own).
function(qv_syntax_only_batches library)
  set(twin ${library}_include_order)
  get_target_property(sources ${library} SOURCES)
  get_target_property(folder ${library} SOURCE_DIR)
  set(files)
  foreach(source IN LISTS sources)
    get_filename_component(file ${source} ABSOLUTE BASE_DIR ${folder})
    list(APPEND files ${file})
    foreach(property SKIP_UNITY_BUILD_INCLUSION COMPILE_DEFINITIONS COMPILE_OPTIONS INCLUDE_DIRECTORIES)
      get_source_file_property(value ${file} DIRECTORY ${folder} ${property})
      if(NOT value STREQUAL "NOTFOUND")
        set_source_files_properties(${file} PROPERTIES ${property} "${value}")
      endif()
    endforeach()
  endforeach()
  add_library(${twin} OBJECT ${files})
  set_target_properties(${twin} PROPERTIES EXCLUDE_FROM_ALL ON)
  foreach(property INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FEATURES)
    get_target_property(value ${library} ${property})
    if(value)
      set_property(TARGET ${twin} PROPERTY ${property} "${value}")
    else()
      set_property(TARGET ${twin} PROPERTY ${property})
    endif()
  endforeach()
  get_target_property(linked ${library} LINK_LIBRARIES)
  if(linked)
    # Their headers and flags; an object library's compiles wait for no
    # library to be built.
    target_link_libraries(${twin} PRIVATE ${linked})
  endif()
  get_target_property(batch_size ${library} UNITY_BUILD_BATCH_SIZE)
  set_target_properties(${twin} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch_size}
    C_COMPILER_LAUNCHER "bash;${PROJECT_SOURCE_DIR}/cmake/syntax-only.sh"
    CXX_COMPILER_LAUNCHER "bash;${PROJECT_SOURCE_DIR}/cmake/syntax-only.sh")
endfunction()

# qv_batched_libraries()
# Target batched_libraries: every library of QV_UNITY_LIBS_TARGETS compiled
# in its batches. In CI's sanitized tree (QV_UNITY_REVERSED) it is the check
# that each file compiles in batches made from the last file; there, a
# library that none of the tree's programs CI builds (the tests, the fuzz
# targets and the movie runner) links is checked by its batches compiled
# for errors alone (qv_syntax_only_batches), not made into instrumented
# code that nothing runs.
function(qv_batched_libraries)
  get_property(libraries GLOBAL PROPERTY QV_UNITY_LIBS_TARGETS)
  add_custom_target(batched_libraries)
  if(NOT libraries)
    return()
  endif()
  if(NOT (QV_UNITY_LIBS AND QV_UNITY_REVERSED))
    add_dependencies(batched_libraries ${libraries})
    return()
  endif()
  set(programs)
  get_property(folders DIRECTORY ${PROJECT_SOURCE_DIR} PROPERTY SUBDIRECTORIES)
  foreach(folder IN LISTS folders)
    if(folder MATCHES "^${PROJECT_SOURCE_DIR}/(tests|fuzz|Gmv/Runner)(/|$)")
      qv_directory_programs(folder_programs ${folder})
      list(APPEND programs ${folder_programs})
    endif()
  endforeach()
  qv_linked_targets(built ${programs})
  foreach(library IN LISTS libraries)
    if(library IN_LIST built)
      add_dependencies(batched_libraries ${library})
    else()
      qv_syntax_only_batches(${library})
      add_dependencies(batched_libraries ${library}_include_order)
    endif()
  endforeach()
endfunction()
