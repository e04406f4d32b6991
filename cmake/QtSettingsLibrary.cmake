# The settings store over QSettings (the INI file both front ends share) needs QtCore alone, so
# it is a library of its own that the windows and the command line both link: one file, one
# format, one piece of code.
if(NOT TARGET korvane_qt_settings)
  find_package(Qt6 6.4 REQUIRED COMPONENTS Core)
  add_library(korvane_qt_settings STATIC
    ${PROJECT_SOURCE_DIR}/src/desktop/settings/QSettingsDefaultsStore.cpp
    ${PROJECT_SOURCE_DIR}/src/desktop/settings/SettingsLocation.cpp)
  target_include_directories(korvane_qt_settings PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(korvane_qt_settings PUBLIC korvane_core Qt6::Core korvane_standard)
  target_compile_definitions(korvane_qt_settings PRIVATE QT_NO_CAST_FROM_ASCII)
endif()
