# The web view's SDK from the NuGet package Microsoft.Web.WebView2, restored by
# scripts/windows.sh into OV_NUGET_PACKAGES (packaging/nuget/webview2.csproj
# pins the version). Defines WebView2_FOUND, the target WebView2::headers (its
# headers as system headers, with our declarations MinGW lacks) and
# WebView2_LOADER_DLL, the x64 loader shipped next to the client: the client
# loads it at run time, so that a machine without the web view still starts
# and shows its native lock.
set(OV_NUGET_PACKAGES "" CACHE PATH "Packages folder of `dotnet restore packaging/nuget` (scripts/windows.sh)")
set(_wv2_root "${OV_NUGET_PACKAGES}/microsoft.web.webview2")
file(STRINGS "${PROJECT_SOURCE_DIR}/packaging/nuget/webview2.csproj" _wv2_line REGEX "Microsoft.Web.WebView2")
string(REGEX MATCH "Version=\"([^\"]+)\"" _ "${_wv2_line}")
set(WebView2_VERSION "${CMAKE_MATCH_1}")

find_path(WebView2_INCLUDE_DIR WebView2.h PATHS "${_wv2_root}/${WebView2_VERSION}/build/native/include"
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
find_file(WebView2_LOADER_DLL WebView2Loader.dll PATHS "${_wv2_root}/${WebView2_VERSION}/build/native/x64"
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(WebView2 REQUIRED_VARS WebView2_INCLUDE_DIR WebView2_LOADER_DLL
                                  VERSION_VAR WebView2_VERSION)
if(WebView2_FOUND AND NOT TARGET WebView2::headers)
  add_library(WebView2::headers INTERFACE IMPORTED)
  target_include_directories(WebView2::headers SYSTEM INTERFACE ${WebView2_INCLUDE_DIR}
                             ${PROJECT_SOURCE_DIR}/src/platform/win32/ui/sdk)
endif()
