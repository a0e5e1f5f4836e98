# The Windows host, cross-compiled with MinGW-w64 (preset `windows`, `make windows`): the same
# libraries as on Linux, the WebView2 shell, and one test program of the code without a window
# that scripts/test-all runs under Wine.

# ---- asset store: packed by the build machine's own assetpack (the Linux build's) -----------
set(VELTO_ASSETPACK "${CMAKE_SOURCE_DIR}/build/assetpack" CACHE FILEPATH
    "assetpack built for the build machine (make host builds it)")
if(NOT EXISTS "${VELTO_ASSETPACK}")
  message(FATAL_ERROR "${VELTO_ASSETPACK} is missing: build the Linux host first (`make host`).")
endif()
if(NOT EXISTS "${VELTO_DIST_DIR}/index.html")
  message(FATAL_ERROR "The UI build is missing (${VELTO_DIST_DIR}/index.html): run `make build`.")
endif()
file(GLOB_RECURSE VELTO_DIST_FILES CONFIGURE_DEPENDS "${VELTO_DIST_DIR}/*")
set(VELTO_ASSET_SOURCE ${CMAKE_BINARY_DIR}/generated/asset_table.cpp)
add_custom_command(
  OUTPUT ${VELTO_ASSET_SOURCE}
  COMMAND "${VELTO_ASSETPACK}" "${VELTO_DIST_DIR}" "${VELTO_ASSET_SOURCE}"
  COMMAND ${CMAKE_COMMAND} -E touch "${VELTO_ASSET_SOURCE}"
  DEPENDS "${VELTO_ASSETPACK}" ${VELTO_DIST_FILES}
  COMMENT "Packing ${VELTO_DIST_DIR} into the asset store"
  VERBATIM)
add_library(velto_asset_table STATIC ${VELTO_ASSET_SOURCE})
velto_strict(velto_asset_table)
target_compile_options(velto_asset_table PRIVATE -O0 -g0)  # static data only

# ---- window shell and the host -------------------------------------------------------------
add_library(velto_shell STATIC
  src/shell/shell.cpp
  src/shell/page_calls.cpp
  src/shell/webview2_shell.cpp
  ${VELTO_PAGE_SCRIPT_CPP})
velto_strict(velto_shell)
target_link_libraries(velto_shell PUBLIC
  velto_channel velto_config velto_net velto_desktop velto_dep_webview2 shlwapi user32 gdi32)

# The web view's own media session reaches the system's controls: the host adds none.
add_library(velto_system_controls STATIC src/media/system_controls_windows.cpp)
velto_strict(velto_system_controls)
target_link_libraries(velto_system_controls PUBLIC velto_media)

add_library(velto_host STATIC src/lib/host.cpp src/lib/run.cpp src/lib/desktop_integration.cpp src/lib/single_instance_windows.cpp)
velto_strict(velto_host)
target_link_libraries(velto_host PUBLIC velto_shell velto_bridge velto_config velto_system_controls velto_asset_table)

# The same host with the probes that the tests use; the program is built without them.
add_library(velto_host_probed STATIC src/lib/host.cpp src/lib/run.cpp src/lib/desktop_integration.cpp src/lib/single_instance_windows.cpp)
velto_strict(velto_host_probed)
target_compile_definitions(velto_host_probed PUBLIC VELTO_HOST_PROBES)
target_link_libraries(velto_host_probed PUBLIC velto_shell velto_bridge velto_config velto_system_controls velto_asset_table)

enable_language(RC)
add_executable(VeltoMusic WIN32 src/main.cpp src/shell/windows/VeltoMusic.rc)
velto_strict(VeltoMusic)
target_link_libraries(VeltoMusic PRIVATE velto_host velto_command_line)
# The WebView2 loader goes beside the program; the runtime itself is the system's.
add_custom_command(TARGET VeltoMusic POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different "${VELTO_WIN_DEPS}/bin/WebView2Loader.dll"
          "$<TARGET_FILE_DIR:VeltoMusic>/WebView2Loader.dll"
  VERBATIM)

# ---- tests of the code without a window, run under Wine -------------------------------------
if(VELTO_BUILD_TESTS)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

  add_library(velto_testsupport STATIC src/testsupport/loopback_server.cpp src/testsupport/test_loop.cpp)
  velto_strict(velto_testsupport)
  target_link_libraries(velto_testsupport PUBLIC Threads::Threads ws2_32)

  add_executable(velto_win_tests
    src/assets/embedded_assets_test.cpp
    src/bridge/allow_list_test.cpp
    src/bridge/bridge_test.cpp
    src/bridge/cookie_jar_test.cpp
    src/bridge/data_url_test.cpp
    src/channel/command_channel_test.cpp
    src/config/host_config_test.cpp
    src/media/media_controls_test.cpp
    src/desktop/launch_link_test.cpp
    src/desktop/window_geometry_test.cpp
    src/net/url_test.cpp
    src/platform/platform_test.cpp
    src/shell/page_calls_test.cpp)
  velto_strict(velto_win_tests)
  target_compile_definitions(velto_win_tests PRIVATE VELTO_DIST_DIR="${VELTO_DIST_DIR}")
  target_link_libraries(velto_win_tests PRIVATE
    velto_host velto_shell velto_bridge velto_config velto_asset_table velto_testsupport gtest gmock gtest_main)

  # The WebView2 shell end to end: the real shell and host against a WebView2 test double, which
  # takes the loader's place beside the test program (its own folder: the real loader sits beside
  # VeltoMusic.exe).
  set(VELTO_SHELL_TEST_DIR ${CMAKE_BINARY_DIR}/shell-tests)
  add_library(velto_webview2_double SHARED src/testsupport/webview2_double.cpp)
  velto_strict(velto_webview2_double)
  target_compile_definitions(velto_webview2_double PRIVATE VELTO_WEBVIEW2_DOUBLE)
  target_link_libraries(velto_webview2_double PRIVATE velto_platform velto_dep_webview2 shlwapi ole32 user32)
  set_target_properties(velto_webview2_double PROPERTIES
    PREFIX "" OUTPUT_NAME WebView2Loader RUNTIME_OUTPUT_DIRECTORY ${VELTO_SHELL_TEST_DIR})

  add_executable(velto_win_shell_tests src/shell/webview2_shell_test.cpp src/testsupport/test_config.cpp)
  velto_strict(velto_win_shell_tests)
  target_compile_definitions(velto_win_shell_tests PRIVATE
    VELTO_MANIFEST="${CMAKE_SOURCE_DIR}/src/shell/windows/VeltoMusic.exe.manifest")
  target_link_libraries(velto_win_shell_tests PRIVATE
    velto_host_probed velto_testsupport velto_webview2_double gtest gmock gtest_main)
  set_target_properties(velto_win_shell_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VELTO_SHELL_TEST_DIR})
endif()

# ---- the same figures as the Linux build's bench_core, measured under Wine ----------------------
if(VELTO_BUILD_BENCH AND VELTO_BUILD_TESTS)
  add_executable(velto_bench_core bench/host/bench_core.cpp)
  velto_strict(velto_bench_core)
  target_link_libraries(velto_bench_core PRIVATE velto_bridge velto_asset_table velto_testsupport)
endif()
