# Shared build rules. Subsystem folders glob their sources so that adding a file needs no edit here.

set(ZARN_WARNINGS -Wall -Wextra)

if(ZARN_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(ZARN_FUZZ)
  # Engine code is instrumented for coverage; only harness executables link libFuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# zarn_engine_library(<name> [DEPS <targets>...])
# Builds engine/<name>/*.cpp into the static library zarn_<name>; engine/ is the include root.
function(zarn_engine_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(zarn_${name} STATIC ${sources})
  target_include_directories(zarn_${name} PUBLIC ${PROJECT_SOURCE_DIR}/engine)
  target_compile_options(zarn_${name} PRIVATE ${ZARN_WARNINGS})
  target_link_libraries(zarn_${name} PUBLIC ${ARG_DEPS})
  set_property(GLOBAL APPEND PROPERTY ZARN_ENGINE_LIBRARIES zarn_${name})
endfunction()

# zarn_link_whole_engine(<target>)
# Links the engine libraries from the script layer up as whole archives. Script functions,
# command objects and other static registration records sit in object files that nothing else
# refers to, and a plain static link would drop them. Overrides apply wherever the library occurs
# in the target's link, also through other libraries' dependencies. The libraries below the
# script layer hold no such records, and foundation, meta and resources depend on each other, so
# they appear more than once in a link, which whole archives cannot.
set(ZARN_PLAIN_LINK_LIBRARIES zarn_foundation zarn_meta zarn_resources)
function(zarn_link_whole_engine target)
  get_property(libraries GLOBAL PROPERTY ZARN_ENGINE_LIBRARIES)
  foreach(library ${libraries})
    if(NOT library IN_LIST ZARN_PLAIN_LINK_LIBRARIES)
      set_property(TARGET ${target} PROPERTY LINK_LIBRARY_OVERRIDE_${library} WHOLE_ARCHIVE)
    endif()
  endforeach()
endfunction()

# zarn_test(<subsystem> [DEPS <targets>...])
# One test executable per subsystem, from tests/<subsystem>/*.cpp, registered with ctest.
function(zarn_test subsystem)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(target test_${subsystem})
  add_executable(${target} ${sources})
  target_compile_options(${target} PRIVATE ${ZARN_WARNINGS})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${target} PRIVATE ZARN_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures")
  zarn_link_whole_engine(${target})
  add_test(NAME ${subsystem} COMMAND ${target} --gtest_brief=1)
  set_tests_properties(${subsystem} PROPERTIES TIMEOUT 600)
endfunction()

# zarn_fuzzer(<name> <source> DEPS <targets>...)
# With ZARN_FUZZ a libFuzzer executable; in every build a replay test that runs the harness over
# tests/fuzz/corpus/<name>/ so the worst inputs found so far run in CI.
function(zarn_fuzzer name source)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  if(ZARN_FUZZ)
    add_executable(fuzz_${name} ${source})
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(fuzz_${name} PRIVATE ${ARG_DEPS})
  endif()
  if(ZARN_TESTS)
    add_executable(replay_${name} ${source} ${PROJECT_SOURCE_DIR}/tests/fuzz/ReplayMain.cpp)
    target_link_libraries(replay_${name} PRIVATE ${ARG_DEPS})
    add_test(NAME fuzz_replay_${name}
             COMMAND replay_${name} ${PROJECT_SOURCE_DIR}/tests/fuzz/corpus/${name})
  endif()
endfunction()
