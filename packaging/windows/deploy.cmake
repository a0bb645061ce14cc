# The Windows program folder: zhasnik.exe, the Qt and compiler runtime DLLs it
# loads and the plugins Qt looks for beside it (what windeployqt would copy).
# The same files go next to the build's executables, so the tests under Wine
# run as the installed program does.

# The Qt that the build uses: the cross build names it, a native build on
# Windows finds it through Qt's own package folder.
set(qt_root "${ZHASNIK_QT_MINGW}")
if(NOT qt_root)
  get_filename_component(qt_root "${Qt6_DIR}/../../.." ABSOLUTE)
endif()
set(qt_bin ${qt_root}/bin)
set(qt_plugins ${qt_root}/plugins)
set(runtime_dlls
  ${qt_bin}/Qt6Core.dll ${qt_bin}/Qt6Gui.dll ${qt_bin}/Qt6Widgets.dll ${qt_bin}/Qt6Network.dll)
# A MinGW kit's compiler runtime, where the kit has one (an MSVC kit has none).
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  if(EXISTS ${qt_bin}/${dll})
    list(APPEND runtime_dlls ${qt_bin}/${dll})
  endif()
endforeach()
set(platform_plugins ${qt_plugins}/platforms/qwindows.dll)
set(style_plugins ${qt_plugins}/styles/qwindowsvistastyle.dll)

# Copied when the build runs, not when it is configured: a kit replaced under
# the same path reaches the build folder at the next build.
set(build_bin ${CMAKE_BINARY_DIR}/bin)
set(test_dlls "")
set(test_platforms "")
if(ZHASNIK_BUILD_TESTS)
  # Tests only: the test library and the display-less platform.
  set(test_dlls ${qt_bin}/Qt6Test.dll)
  set(test_platforms ${qt_plugins}/platforms/qoffscreen.dll)
endif()
add_custom_target(deploy_runtime ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory ${build_bin}/platforms ${build_bin}/styles
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${runtime_dlls} ${test_dlls} ${build_bin}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${platform_plugins} ${test_platforms}
          ${build_bin}/platforms
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${style_plugins} ${build_bin}/styles
  COMMENT "Qt's DLLs and plugins beside the built programs"
  VERBATIM)

install(FILES ${runtime_dlls} DESTINATION .)
install(FILES ${platform_plugins} DESTINATION platforms)
install(FILES ${style_plugins} DESTINATION styles)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)

# The installer: `cpack` in the build folder makes zhasnik-1.0-win64.exe.
set(CPACK_GENERATOR NSIS)
set(CPACK_PACKAGE_NAME "Zhasník systému")
set(CPACK_PACKAGE_VENDOR "Zhasník systému")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME "zhasnik-${PROJECT_VERSION}-win64")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Zhasník systému")
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY "Zhasnik")
set(CPACK_PACKAGE_EXECUTABLES "zhasnik" "Zhasník systému")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_NSIS_DISPLAY_NAME "Zhasník systému")
set(CPACK_NSIS_PACKAGE_NAME "Zhasník systému")
set(CPACK_NSIS_INSTALLED_ICON_NAME "zhasnik.exe")
set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/packaging/windows/zhasnik.ico)
set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/packaging/windows/zhasnik.ico)
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_URL_INFO_ABOUT ${ZHASNIK_HOMEPAGE_URL})
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
# Debian's wine64 runs 64-bit programs only; so does a 64-bit installer.
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
set(CPACK_NSIS_EXECUTABLE makensis)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/installer)
# The program lies in the installation folder itself, not in bin\: the
# Start-menu shortcut points there, and takes the program's icon.
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)

# CMake's own installer script says a few things in English alone (the
# upgrade question, its failure, the uninstaller's Start-menu entry) and
# leaves the vendor's registry key behind, empty. The script used is made
# from it, with those lines replaced; each replacement must take, so that a
# CMake whose script reads otherwise is told at once.
file(READ ${CMAKE_ROOT}/Modules/Internal/CPack/NSIS.template.in nsis_script)
function(zhasnik_nsis_replace old new)
  string(FIND "${nsis_script}" "${old}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "CMake's NSIS script has no \"${old}\": packaging/windows/deploy.cmake "
                        "needs to follow it")
  endif()
  string(REPLACE "${old}" "${new}" replaced "${nsis_script}")
  set(nsis_script "${replaced}" PARENT_SCOPE)
endfunction()
zhasnik_nsis_replace(
  "\"@CPACK_NSIS_PACKAGE_NAME@ is already installed. $\\n$\\nDo you want to uninstall the old version before installing the new one?\""
  "\"$(ZhasnikAlreadyInstalled)\"")
zhasnik_nsis_replace("\"Uninstall failed.\"" "\"$(ZhasnikUninstallFailed)\"")
zhasnik_nsis_replace("Uninstall.lnk" "$(ZhasnikUninstallEntry).lnk")
zhasnik_nsis_replace(
  "  !insertmacro MUI_LANGUAGE \"Welsh\"\n"
  "  !insertmacro MUI_LANGUAGE \"Welsh\"\n\
  LangString ZhasnikAlreadyInstalled \${LANG_CZECH} \"@CPACK_NSIS_PACKAGE_NAME@ už je nainstalován.$\\n$\\nOdinstalovat starou verzi před instalací nové?\"\n\
  LangString ZhasnikAlreadyInstalled \${LANG_ENGLISH} \"@CPACK_NSIS_PACKAGE_NAME@ is already installed.$\\n$\\nUninstall the old version before installing the new one?\"\n\
  LangString ZhasnikUninstallFailed \${LANG_CZECH} \"Odinstalace se nezdařila.\"\n\
  LangString ZhasnikUninstallFailed \${LANG_ENGLISH} \"Uninstall failed.\"\n\
  LangString ZhasnikUninstallEntry \${LANG_CZECH} \"Odinstalovat @CPACK_NSIS_PACKAGE_NAME@\"\n\
  LangString ZhasnikUninstallEntry \${LANG_ENGLISH} \"Uninstall @CPACK_NSIS_PACKAGE_NAME@\"\n")
# The vendor's key, once the program's is gone, if nothing else is in it.
zhasnik_nsis_replace(
  "  DeleteRegKey /ifempty SHCTX \"Software\\@CPACK_PACKAGE_VENDOR@\\@CPACK_PACKAGE_INSTALL_REGISTRY_KEY@\"\n"
  "  DeleteRegKey /ifempty SHCTX \"Software\\@CPACK_PACKAGE_VENDOR@\\@CPACK_PACKAGE_INSTALL_REGISTRY_KEY@\"\n\
  DeleteRegKey /ifempty SHCTX \"Software\\@CPACK_PACKAGE_VENDOR@\"\n")
file(WRITE ${CMAKE_BINARY_DIR}/nsis/NSIS.template.in "${nsis_script}")
set(CPACK_MODULE_PATH ${CMAKE_BINARY_DIR}/nsis)
include(CPack)
