# Shared build rules. Subsystem folders glob their sources so that adding a file needs no edit here.

set(ZARN_WARNINGS -Wall -Wextra)
# The engine, the platform layer, the executable and the tools build without a warning on Debian 12's
# gcc and clang; a new one fails the build (and CI) instead of scrolling past in a cold build's log.
option(ZARN_WERROR "Treat warnings in engine, platform, app and tool code as errors" ON)
set(ZARN_STRICT_WARNINGS ${ZARN_WARNINGS})
if(ZARN_WERROR)
  list(APPEND ZARN_STRICT_WARNINGS -Werror)
endif()

if(ZARN_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  # gcc's uninitialised-use analysis misreads the instrumented standard library (std::regex's
  # std::function members); the uninstrumented builds keep the warning.
  add_compile_options($<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized>)
  add_link_options(-fsanitize=address,undefined)
endif()
if(ZARN_FUZZ)
  # Engine code is instrumented for coverage; only harness executables link libFuzzer's main.
  # Undefined behaviour ends the run, so that the fuzzer keeps the input and the smoke run fails.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Test code itself is compiled with light optimisation in Release: -O3 spends most of a test file's
# compile time on its own large, run-once test bodies, while the engine libraries it tests stay at
# the build's optimisation. Benchmarks keep the build's flags.
if(CMAKE_BUILD_TYPE STREQUAL "Release")
  set(ZARN_TEST_OPTIMIZATION -O1)
endif()

# Test programs compile their files in batches (unity builds): most of a test file's compile time is
# parsing the same engine and GoogleTest headers, which a batch parses once. Names local to a test
# file (anonymous namespaces, statics) must therefore be unique within its folder. Off for work on
# one test file, where a batch would recompile its neighbours at each change.
option(ZARN_TEST_UNITY "Compile each test program's files in batches" ON)
set(ZARN_TEST_UNITY_BATCH 8 CACHE STRING "Test files per batch of a unity build")

# Engine libraries compile in batches too, for the same reason: a cold build (CI on two cores) is
# mostly the same standard and engine headers parsed again for each small file. File-local names
# (anonymous namespaces, statics, `using`) must therefore be unique within an engine folder.
option(ZARN_ENGINE_UNITY "Compile each engine library's files in batches" ON)
set(ZARN_ENGINE_UNITY_BATCH 8 CACHE STRING "Engine files per batch of a unity build")

# zarn_unity_batches(<target> <batch size> <sources>...)
# Compiles <sources> of <target> in batch files of up to <batch size> sources each. A batch never
# mixes subfolders: each brings its own `using namespace`, and their names clash. The batch files
# include their sources by paths relative to the build folder (CMake's own unity files use absolute
# ones), so that another clone of the checkout hits the compiler cache. Sources marked
# SKIP_UNITY_BUILD_INCLUSION, and sources added to the target later, compile on their own.
function(zarn_unity_batches target size)
  set(groups)
  foreach(source ${ARGN})
    get_source_file_property(alone ${source} SKIP_UNITY_BUILD_INCLUSION)
    if(alone)
      continue()
    endif()
    file(RELATIVE_PATH relative ${CMAKE_CURRENT_SOURCE_DIR} ${source})
    get_filename_component(folder "${relative}" DIRECTORY)
    string(MAKE_C_IDENTIFIER "batch_${folder}" key)
    if(NOT DEFINED count_${key})
      set(count_${key} 0)
    endif()
    math(EXPR batch "${count_${key}} / ${size}")
    math(EXPR count_${key} "${count_${key}} + 1")
    set(group ${key}_${batch})
    if(NOT DEFINED files_${group})
      list(APPEND groups ${group})
    endif()
    file(RELATIVE_PATH included ${CMAKE_CURRENT_BINARY_DIR}/unity ${source})
    string(APPEND files_${group} "#include \"${included}\"\n")
    set_source_files_properties(${source} PROPERTIES HEADER_FILE_ONLY ON)
  endforeach()
  foreach(group ${groups})
    file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/unity/${group}.cpp CONTENT "${files_${group}}")
    target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/unity/${group}.cpp)
  endforeach()
  # GCC flags a type in an anonymous namespace once its file is included rather than compiled.
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endfunction()

# zarn_static_library(<target> SOURCES <files>... [DEPS <targets>...])
# A static library of engine code (engine/ is the include root) that every program linking it gets
# whole: files that only register themselves while statics are constructed (script functions,
# type descriptions) are referenced by nothing, and a linker takes from an archive only the
# objects something references.
function(zarn_static_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${target} STATIC ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/engine)
  target_compile_options(${target} PRIVATE ${ZARN_STRICT_WARNINGS})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  # An option rather than $<LINK_LIBRARY:WHOLE_ARCHIVE,...>, which every program and test naming the
  # library would have to repeat: CMake refuses a library linked both whole and plain. The option
  # is given once per program however many libraries bring it, and the plain archive CMake adds
  # after it has nothing left to give.
  target_link_options(${target} INTERFACE "LINKER:--whole-archive,$<TARGET_FILE:${target}>,--no-whole-archive")
endfunction()

# zarn_engine_library(<name> [DEPS <targets>...])
# Builds engine/<name>/*.cpp into zarn_<name> (zarn_static_library), one of the libraries that
# zarn_engine links.
function(zarn_engine_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  zarn_static_library(zarn_${name} SOURCES ${sources} DEPS ${ARG_DEPS})
  if(ZARN_ENGINE_UNITY)
    zarn_unity_batches(zarn_${name} ${ZARN_ENGINE_UNITY_BATCH} ${sources})
  endif()
  set_property(GLOBAL APPEND PROPERTY ZARN_ENGINE_LIBRARIES zarn_${name})
endfunction()

# zarn_rooms_above_stand_ins(<target> <lowest room it holds> [HOLDS_RENDERER])
# A test program, fuzz harness or benchmark that holds lower rooms but runs no wiring gets
# stand-ins for the joints they call up (tests/joints/*StandIns.cpp); one that runs the wiring
# replaces them. One that holds the renderer (a test program of a room from the scene up, or
# HOLDS_RENDERER) also gets the joints of the rooms below it into the renderer and the animation
# room filled with those rooms' own functions (RendererFills.cpp). Tools never take these: a tool
# runs the engine's wiring (JointWiring::Fill) or calls no joint at all.
function(zarn_rooms_above_stand_ins target room)
  cmake_parse_arguments(ARG "HOLDS_RENDERER" "" "" ${ARGN})
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/joints/FoundationStandIns.cpp)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/engine)
  if(room STREQUAL "meta")
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/joints/MetaStandIns.cpp)
  elseif(NOT room STREQUAL "foundation")
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/joints/MetaStandIns.cpp
                                     ${PROJECT_SOURCE_DIR}/tests/joints/ResourcesStandIns.cpp)
  endif()
  if(ARG_HOLDS_RENDERER OR room IN_LIST ZARN_ROOMS_FROM_SCENE_UP)
    # The fills name the renderer's functions, so the program holds the renderer even when the
    # room it tests sits below it.
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/joints/RendererFills.cpp)
    target_link_libraries(${target} PRIVATE zarn_render)
  endif()
endfunction()
# The rooms whose test programs hold the renderer.
set(ZARN_ROOMS_FROM_SCENE_UP scene animation render sound language chore app dialog navigation shell)

# zarn_scale_test_timeouts()
# Every TIMEOUT set on a test of the calling directory, wherever it is set in it, is multiplied by
# ZARN_TEST_TIMEOUT_SCALE when the directory has been read. Each directory that adds tests calls it.
function(zarn_scale_test_timeouts)
  get_property(scheduled DIRECTORY PROPERTY ZARN_TIMEOUTS_SCALED)
  if(scheduled OR ZARN_TEST_TIMEOUT_SCALE EQUAL 1)
    return()
  endif()
  set_property(DIRECTORY PROPERTY ZARN_TIMEOUTS_SCALED TRUE)
  cmake_language(DEFER CALL zarn_scale_directory_test_timeouts)
endfunction()
function(zarn_scale_directory_test_timeouts)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(test ${tests})
    get_test_property(${test} TIMEOUT seconds)
    if(seconds)
      math(EXPR seconds "${seconds} * ${ZARN_TEST_TIMEOUT_SCALE}")
      set_tests_properties(${test} PROPERTIES TIMEOUT ${seconds})
    endif()
  endforeach()
endfunction()

# zarn_test(<subsystem> [SHARDS <n>] [DEPS <targets>...])
# One test executable per subsystem, from tests/<subsystem>/*.cpp, registered with ctest. A suite
# too long for one entry to stay well inside its limit on a busy machine runs as <n> entries,
# <subsystem>_<k>of<n>, each given its share of the tests by GoogleTest's own sharding.
function(zarn_test subsystem)
  cmake_parse_arguments(ARG "" "SHARDS" "DEPS" ${ARGN})
  zarn_scale_test_timeouts()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(target test_${subsystem})
  list(APPEND sources ${PROJECT_SOURCE_DIR}/tests/common/UnheldFolders.cpp)
  add_executable(${target} ${sources})
  target_compile_options(${target} PRIVATE ${ZARN_WARNINGS} ${ZARN_TEST_OPTIMIZATION})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${target} PRIVATE ZARN_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures")
  if(NOT subsystem STREQUAL "platform")
    # The platform layer's tests reach no engine code, so no joint.
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/engine)
    zarn_rooms_above_stand_ins(${target} ${subsystem})
  endif()
  if(ZARN_TEST_UNITY)
    zarn_unity_batches(${target} ${ZARN_TEST_UNITY_BATCH} ${sources})
  endif()
  if(ARG_SHARDS AND ARG_SHARDS GREATER 1)
    math(EXPR last "${ARG_SHARDS} - 1")
    foreach(index RANGE ${last})
      math(EXPR number "${index} + 1")
      set(name ${subsystem}_${number}of${ARG_SHARDS})
      add_test(NAME ${name} COMMAND ${target} --gtest_brief=1)
      set_tests_properties(${name} PROPERTIES TIMEOUT 600
                           ENVIRONMENT "GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${index}")
    endforeach()
  else()
    add_test(NAME ${subsystem} COMMAND ${target} --gtest_brief=1)
    set_tests_properties(${subsystem} PROPERTIES TIMEOUT 600)
  endif()
endfunction()

# zarn_fuzzer(<name> <source> DEPS <targets>...)
# A harness of one reader of outside data. With ZARN_FUZZ it is fuzzed as build/<preset>/tests/fuzz/
# fuzz_<name> (target "fuzzers"); in every test build ctest replays it over tests/fuzz/corpus/<name>/
# so the worst inputs found so far run in CI. zarn_fuzz_programs() then makes the programs.
function(zarn_fuzzer name source)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  if(NOT ZARN_FUZZ AND NOT ZARN_TESTS)
    return()
  endif()
  # Every harness lives in one program, chosen by name: each harness linked on its own carried a
  # whole engine, and under the sanitizers sixty copies of it filled a disk.
  add_library(harness_${name} OBJECT ${source})
  target_compile_options(harness_${name} PRIVATE ${ZARN_TEST_OPTIMIZATION})
  target_compile_definitions(harness_${name} PRIVATE LLVMFuzzerTestOneInput=zarn_harness_${name})
  target_link_libraries(harness_${name} PRIVATE ${ARG_DEPS})
  set_property(GLOBAL APPEND PROPERTY ZARN_HARNESS_NAMES ${name})
  set_property(GLOBAL APPEND PROPERTY ZARN_HARNESS_DEPS ${ARG_DEPS})
  if(ZARN_TESTS)
    zarn_scale_test_timeouts()
    add_test(NAME fuzz_replay_${name}
             COMMAND zarn_fuzz_replay ${name} ${PROJECT_SOURCE_DIR}/tests/fuzz/corpus/${name})
    # Hangs the fuzzer found are in the corpus too; one that comes back fails instead of stalling.
    set_tests_properties(fuzz_replay_${name} PROPERTIES TIMEOUT 120)
  endif()
endfunction()

# zarn_fuzz_programs(): after the last zarn_fuzzer, the programs that hold every harness: in a test
# build the replay program (zarn_fuzz_replay <name> <folder>...), with ZARN_FUZZ the libFuzzer
# program, started through a link fuzz_<name> whose name picks the harness.
function(zarn_fuzz_programs)
  get_property(names GLOBAL PROPERTY ZARN_HARNESS_NAMES)
  get_property(deps GLOBAL PROPERTY ZARN_HARNESS_DEPS)
  if(NOT names)
    return()
  endif()
  list(REMOVE_DUPLICATES deps)
  set(table "// Made by zarn_fuzz_programs() in cmake/Zarn.cmake.\n#include \"FuzzHarnesses.h\"\n")
  set(rows "")
  set(objects "")
  foreach(name ${names})
    string(APPEND table "extern \"C\" int zarn_harness_${name}(const uint8_t*, size_t);\n")
    string(APPEND rows "    {\"${name}\", zarn_harness_${name}},\n")
    list(APPEND objects $<TARGET_OBJECTS:harness_${name}>)
  endforeach()
  string(APPEND table "extern const ZarnFuzzHarness kZarnFuzzHarnesses[] = {\n${rows}    {nullptr, nullptr},\n};\n")
  file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/HarnessTable.cpp CONTENT "${table}")

  if(ZARN_TESTS)
    add_executable(zarn_fuzz_replay ${PROJECT_SOURCE_DIR}/tests/fuzz/ReplayMain.cpp
      ${PROJECT_SOURCE_DIR}/tests/common/UnheldFolders.cpp
                   ${PROJECT_SOURCE_DIR}/tests/fuzz/FuzzHarnesses.cpp ${CMAKE_CURRENT_BINARY_DIR}/HarnessTable.cpp
                   ${objects})
    target_include_directories(zarn_fuzz_replay PRIVATE ${PROJECT_SOURCE_DIR}/tests/fuzz)
    target_compile_options(zarn_fuzz_replay PRIVATE ${ZARN_TEST_OPTIMIZATION})
    target_link_libraries(zarn_fuzz_replay PRIVATE ${deps})
    zarn_rooms_above_stand_ins(zarn_fuzz_replay resources HOLDS_RENDERER)
  endif()
  if(ZARN_FUZZ)
    add_executable(zarn_fuzz_harnesses ${PROJECT_SOURCE_DIR}/tests/fuzz/FuzzMain.cpp
      ${PROJECT_SOURCE_DIR}/tests/common/UnheldFolders.cpp
                   ${PROJECT_SOURCE_DIR}/tests/fuzz/FuzzHarnesses.cpp ${CMAKE_CURRENT_BINARY_DIR}/HarnessTable.cpp
                   ${objects})
    target_include_directories(zarn_fuzz_harnesses PRIVATE ${PROJECT_SOURCE_DIR}/tests/fuzz)
    target_link_options(zarn_fuzz_harnesses PRIVATE -fsanitize=fuzzer)
    target_link_libraries(zarn_fuzz_harnesses PRIVATE ${deps})
    zarn_rooms_above_stand_ins(zarn_fuzz_harnesses resources HOLDS_RENDERER)
    set(links "")
    foreach(name ${names})
      set(link ${CMAKE_CURRENT_BINARY_DIR}/fuzz_${name})
      add_custom_command(OUTPUT ${link}
                         COMMAND ${CMAKE_COMMAND} -E rm -f ${link}
                         COMMAND ${CMAKE_COMMAND} -E create_symlink zarn_fuzz_harnesses ${link}
                         DEPENDS zarn_fuzz_harnesses VERBATIM)
      list(APPEND links ${link})
    endforeach()
    add_custom_target(fuzzers ALL DEPENDS ${links})
  endif()
endfunction()
