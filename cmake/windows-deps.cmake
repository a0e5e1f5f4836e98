# Third-party libraries of the Windows build, from VELTO_WIN_DEPS (scripts/windows-deps): Brotli's
# decoder, libcurl (static, Schannel), nlohmann-json and the WebView2 SDK; zlib from MinGW-w64.
set(VELTO_WIN_DEPS_FILES
  include/nlohmann/json.hpp include/brotli/decode.h lib/libbrotlidec.a include/curl/curl.h
  lib/libcurl.a include/webview2/WebView2.h bin/WebView2Loader.dll)
foreach(file ${VELTO_WIN_DEPS_FILES})
  if(NOT EXISTS "${VELTO_WIN_DEPS}/${file}")
    message(FATAL_ERROR "${VELTO_WIN_DEPS}/${file} is missing: run scripts/windows-deps "
                        "(`make windows` does) before configuring the Windows build.")
  endif()
endforeach()

add_library(velto_dep_json INTERFACE)
target_include_directories(velto_dep_json SYSTEM INTERFACE ${VELTO_WIN_DEPS}/include)

add_library(velto_dep_brotlidec INTERFACE)
target_include_directories(velto_dep_brotlidec SYSTEM INTERFACE ${VELTO_WIN_DEPS}/include)
target_link_libraries(velto_dep_brotlidec INTERFACE ${VELTO_WIN_DEPS}/lib/libbrotlidec.a)

add_library(velto_dep_curl INTERFACE)
target_include_directories(velto_dep_curl SYSTEM INTERFACE ${VELTO_WIN_DEPS}/include)
target_compile_definitions(velto_dep_curl INTERFACE CURL_STATICLIB)
target_link_libraries(velto_dep_curl INTERFACE
  ${VELTO_WIN_DEPS}/lib/libcurl.a z ws2_32 crypt32 secur32 bcrypt advapi32)

# The system libraries the platform module calls.
add_library(velto_dep_system INTERFACE)
target_link_libraries(velto_dep_system INTERFACE shell32 ole32 crypt32 winhttp)

add_library(velto_dep_webview2 INTERFACE)
target_include_directories(velto_dep_webview2 SYSTEM INTERFACE ${VELTO_WIN_DEPS}/include/webview2)
