# Libraries of the Windows build, compiled from Debian's sources: pugixml from
# its source package (scripts/windows.sh unpacks it), GoogleTest from the
# googletest package's /usr/src/googletest.
set(OV_PUGIXML_SOURCE "" CACHE PATH "Folder of the unpacked pugixml source package")
if(NOT EXISTS "${OV_PUGIXML_SOURCE}/src/pugixml.cpp")
  message(FATAL_ERROR "OV_PUGIXML_SOURCE must name the unpacked pugixml sources (scripts/windows.sh)")
endif()
add_library(pugixml STATIC ${OV_PUGIXML_SOURCE}/src/pugixml.cpp)
target_include_directories(pugixml SYSTEM PUBLIC ${OV_PUGIXML_SOURCE}/src)
add_library(pugixml::pugixml ALIAS pugixml)

if(OV_TESTS)
  set(OV_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(${OV_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
endif()
