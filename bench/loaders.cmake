# The loaders' load timer, where both loaders are built.
if(TARGET pixbufloader_2bp AND TARGET qt_imageformat_2bp)
  find_package(Qt5Gui REQUIRED)
  add_executable(load_timer ${CMAKE_CURRENT_LIST_DIR}/load_timer.cpp)
  target_link_libraries(load_timer PRIVATE PkgConfig::GDK_PIXBUF Qt5::Gui)
  set_target_properties(load_timer PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endif()
