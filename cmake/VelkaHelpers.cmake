# velka_add_test(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>] [WIDGETS])
# One GoogleTest executable per library area. Every test runs offscreen, with its own temporary
# HOME so that nothing leaks into the user's folders. WIDGETS links the QApplication main.
function(velka_add_test name)
  cmake_parse_arguments(T "WIDGETS" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  if(T_WIDGETS)
    target_link_libraries(${name} PRIVATE velka_gtest_widgets_main)
  else()
    target_link_libraries(${name} PRIVATE velka_gtest_core_main)
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock)
  # A test without labels of its own is labelled by its executable (an empty list would shift
  # the property list below).
  if(NOT T_LABELS)
    set(T_LABELS ${name})
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VELKA_SOURCE_DIR=${PROJECT_SOURCE_DIR};VELKA_BINARY_DIR=${PROJECT_BINARY_DIR}"
      LABELS "${T_LABELS}"
      TIMEOUT 300)
endfunction()
