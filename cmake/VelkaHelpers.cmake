# velka_add_test(<name> SOURCES <files...> LIBS <targets...> [LABELS <label>] [WIDGETS]
#                [RESOURCE_LOCK <name>])
# One GoogleTest executable per library area. Every test runs offscreen and finds the build tree
# through VELKA_BINARY_DIR. WIDGETS links the QApplication main.
function(velka_add_test name)
  cmake_parse_arguments(T "WIDGETS" "RESOURCE_LOCK" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  if(T_WIDGETS)
    target_link_libraries(${name} PRIVATE velka_gtest_widgets_main)
  else()
    target_link_libraries(${name} PRIVATE velka_gtest_core_main)
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock)
  # gtest_discover_tests hands PROPERTIES on as one flat list, so a list-valued property would
  # spill its second item into the property names: every property here has a single value. The
  # test mains set QT_QPA_PLATFORM=offscreen themselves (inherited by programs a test starts).
  if(T_LABELS)
    list(GET T_LABELS 0 label)
  else()
    set(label ${name})
  endif()
  # Tests that must not run beside each other (for example those that look for a running program by
  # its name) share a lock.
  set(lock)
  if(T_RESOURCE_LOCK)
    set(lock RESOURCE_LOCK "${T_RESOURCE_LOCK}")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES
      ENVIRONMENT "VELKA_BINARY_DIR=${PROJECT_BINARY_DIR}"
      LABELS "${label}"
      TIMEOUT 300
      ${lock})
endfunction()
