# merovan_add_test(<name> SOURCES ... [LIBS ...] [LABELS <label> ...] [TIMEOUT <s>])
# Every test runs offscreen, Qt Quick drawing in software, in a fresh temporary HOME and XDG
# folders, with a fixed TZ, and builds with the product's warning flags. The folder's name is
# always one of its labels; `threadpool` marks the tests that run work on the global thread
# pool (ThreadSanitizer pass).
set(MEROVAN_TEST_RUNNER ${CMAKE_CURRENT_LIST_DIR}/run_test.sh)

function(merovan_add_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  get_filename_component(_folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  set(_labels ${_folder} ${ARG_LABELS})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  target_compile_options(${name} PRIVATE ${MEROVAN_WARNING_FLAGS})
  target_compile_definitions(${name} PRIVATE
    MEROVAN_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    MEROVAN_BINARY_DIR="${PROJECT_BINARY_DIR}")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
  add_test(NAME ${name} COMMAND ${MEROVAN_TEST_RUNNER} $<TARGET_FILE:${name}>)
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${ARG_TIMEOUT}
    LABELS "${_labels}"
    FIXTURES_REQUIRED merovan_tree_listing
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software;TZ=Europe/Berlin;LANG=C.UTF-8;LC_ALL=C.UTF-8")
  set_property(GLOBAL APPEND PROPERTY MEROVAN_TEST_TARGETS ${name})
endfunction()
