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
# The platform plugin only: the program draws with a style of its own, made
# from the Windows style built into Qt, and no style plugin is loaded.
set(platform_plugins ${qt_plugins}/platforms/qwindows.dll)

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
  COMMAND ${CMAKE_COMMAND} -E make_directory ${build_bin}/platforms
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${runtime_dlls} ${test_dlls} ${build_bin}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${platform_plugins} ${test_platforms}
          ${build_bin}/platforms
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${build_bin}/styles
  COMMENT "Qt's DLLs and plugins beside the built programs"
  VERBATIM)

install(FILES ${runtime_dlls} DESTINATION .)
install(FILES ${platform_plugins} DESTINATION platforms)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)

# The installer: `cpack` in the build folder makes zhasnik-1.0-win64.exe.
set(CPACK_GENERATOR NSIS)
set(CPACK_PACKAGE_NAME "Zhasník systému")
set(CPACK_PACKAGE_VENDOR "Zhasník systému")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME "zhasnik-${PROJECT_VERSION}-win64")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Zhasník systému")
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY "Zhasnik")
# The installed files without their debugging sections.
set(CPACK_STRIP_FILES ON)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_NSIS_DISPLAY_NAME "Zhasník systému")
set(CPACK_NSIS_PACKAGE_NAME "Zhasník systému")
set(CPACK_NSIS_INSTALLED_ICON_NAME "zhasnik.exe")
set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/packaging/windows/zhasnik.ico)
set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/packaging/windows/zhasnik.ico)
# The pages' pictures are the program's own disc (scripts/make-ico), drawn at
# twice their size so that they stay sharp at 150 % and 200 %.
set(CPACK_NSIS_MUI_WELCOMEFINISHPAGE_BITMAP ${PROJECT_SOURCE_DIR}/packaging/windows/wizard.bmp)
set(CPACK_NSIS_MUI_UNWELCOMEFINISHPAGE_BITMAP ${PROJECT_SOURCE_DIR}/packaging/windows/wizard.bmp)
set(CPACK_NSIS_MUI_HEADERIMAGE ${PROJECT_SOURCE_DIR}/packaging/windows/header.bmp)
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_URL_INFO_ABOUT ${ZHASNIK_HOMEPAGE_URL})
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
# Debian's wine64 runs 64-bit programs only; so does a 64-bit installer.
#
# Before it: the installer's version resource, and the finish page's box
# that starts the program, through the shell so that it runs as the user
# rather than with the installer's rights. Then the title: Modern UI gives
# every page but the welcome a caption of " ", which NSIS puts after the
# installer's, so each page's show sets the title back to the installer's
# own, and a page with the side picture fits it (Modern UI's hook for a
# page's own functions, with that added; NSIS
# reads \${...} here as its own, escaped for CPack's config file).
# (CPack splits this one at the spaces inside double quotes: single ones.)
set(CPACK_NSIS_DEFINES "Target amd64-unicode
!include FileFunc.nsh
VIProductVersion ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.0.0
VIFileVersion ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.0.0
VIAddVersionKey /LANG=1029 ProductName 'Zhasník systému'
VIAddVersionKey /LANG=1029 ProductVersion ${PROJECT_VERSION}
VIAddVersionKey /LANG=1029 FileVersion ${PROJECT_VERSION}
VIAddVersionKey /LANG=1029 FileDescription 'Instalace programu Zhasník systému'
VIAddVersionKey /LANG=1029 CompanyName 'Zhasník systému'
VIAddVersionKey /LANG=1029 LegalCopyright '${ZHASNIK_COPYRIGHT}'
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_FUNCTION ZhasnikStart
!macroundef MUI_PAGE_FUNCTION_CUSTOM
!macro MUI_PAGE_FUNCTION_CUSTOM TYPE
!ifdef MUI_PAGE_CUSTOMFUNCTION_\\\${TYPE}
Call \\\${MUI_PAGE_CUSTOMFUNCTION_\\\${TYPE}}
!undef MUI_PAGE_CUSTOMFUNCTION_\\\${TYPE}
!endif
!if \\\${TYPE} == SHOW
!ifdef __UNINSTALL__
SendMessage $HWNDPARENT 0x000C 0 'STR:$(^UninstallCaption)'
Call un.ZhasnikFitPicture
!else
SendMessage $HWNDPARENT 0x000C 0 'STR:$(^SetupCaption)'
Call ZhasnikFitPicture
!endif
!endif
!macroend")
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
# The one shortcut straight in the Start menu's Programs, no folder and no
# uninstall entry (Apps & features uninstalls), as Windows 10 and 11 have it.
# (Written here: CPack splits its variables at spaces inside quotes.)
zhasnik_nsis_replace("@CPACK_NSIS_CREATE_ICONS_EXTRA@"
  "  CreateShortCut \"$SMPROGRAMS\\@CPACK_NSIS_DISPLAY_NAME@.lnk\" \"$INSTDIR\\zhasnik.exe\"")
zhasnik_nsis_replace("@CPACK_NSIS_DELETE_ICONS_EXTRA@"
  "  Delete \"$SMPROGRAMS\\@CPACK_NSIS_DISPLAY_NAME@.lnk\"")
# Apps & features: where it is and how much it takes (in KB), beside the
# name, version, publisher and icon CPack writes.
zhasnik_nsis_replace("@CPACK_NSIS_EXTRA_INSTALL_COMMANDS@" "  Push \"InstallLocation\"
  Push \"$INSTDIR\"
  Call ConditionalAddToRegistry
  \${GetSize} \"$INSTDIR\" \"/S=0K\" $0 $1 $2
  WriteRegDWORD SHCTX \"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\@CPACK_PACKAGE_INSTALL_REGISTRY_KEY@\" \"EstimatedSize\" $0")
# No Start-menu folder: no page asking for one, none made, none looked up
# at uninstalling, and no climb up its parents deleting empty folders.
zhasnik_nsis_replace("  !insertmacro MUI_PAGE_STARTMENU Application $STARTMENU_FOLDER\n" "")
zhasnik_nsis_replace("  !insertmacro MUI_STARTMENU_WRITE_BEGIN Application\n" "")
zhasnik_nsis_replace("  !insertmacro MUI_STARTMENU_WRITE_END\n" "")
zhasnik_nsis_replace("  CreateDirectory \"$SMPROGRAMS\\$STARTMENU_FOLDER\"\n" "")
zhasnik_nsis_replace(
  "  CreateShortCut \"$SMPROGRAMS\\$STARTMENU_FOLDER\\Uninstall.lnk\" \"$INSTDIR\\@CPACK_NSIS_UNINSTALL_NAME@.exe\"\n"
  "")
zhasnik_nsis_replace("  !insertmacro MUI_STARTMENU_GETFOLDER Application $MUI_TEMP\n" "")
zhasnik_nsis_replace("  Delete \"$SMPROGRAMS\\$MUI_TEMP\\Uninstall.lnk\"\n" "")
zhasnik_nsis_replace(
  "  StrCpy $MUI_TEMP \"$SMPROGRAMS\\$MUI_TEMP\"\n\n  startMenuDeleteLoop:"
  "  Goto startMenuDeleteLoopDone\n  startMenuDeleteLoop:")
zhasnik_nsis_replace(
  "  StrCpy $MUI_TEMP \"$SMPROGRAMS\\$MUI_TEMP\"\n\n  secondStartMenuDeleteLoop:"
  "  Goto secondStartMenuDeleteLoopDone\n  secondStartMenuDeleteLoop:")
# A running program keeps its files locked: before installing or
# uninstalling, the user is asked to let it end, and its window is closed,
# which ends it as Konec programu does; then the process is waited for,
# since its files stay locked until it has gone. Asked only once the user
# has chosen to install (the first thing the installation does) or to
# uninstall, never before the first page: a user who then cancels keeps
# the armed power-off. The old version's removal, which CMake's script does
# before the first page and which ends the program too, comes then as well.
string(FIND "${nsis_script}"
       "  StrCmp \"@CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL@\" \"ON\" 0 inst\n" old_begins)
string(FIND "${nsis_script}" "\ninst:\n" old_ends)
if(old_begins EQUAL -1 OR old_ends LESS old_begins)
  message(FATAL_ERROR "CMake's NSIS script removes an old version otherwise: "
                      "packaging/windows/deploy.cmake needs to follow it")
endif()
math(EXPR old_length "${old_ends} - ${old_begins} + 1")
string(SUBSTRING "${nsis_script}" ${old_begins} ${old_length} remove_old)
string(REPLACE "${remove_old}" "" nsis_script "${nsis_script}")
string(REPLACE " inst\n" " zhasnikOldGone\n" remove_old "${remove_old}")
string(REPLACE "\n  Abort\n" "\n  Quit\n" remove_old "${remove_old}")
# The pages' pictures: the installer stretches each to its control, whose
# sides follow the font's height and width, which do not grow alike (Wine's
# at 150 %: 1.5 times as wide, 1.3 times as tall), and the disc would be
# squashed. So at each page's show they are loaded again at the size that
# covers the control in the picture's own proportion (read from the
# picture, so that make_ico alone says its size), centred in it, the
# overhang cut off (sky or white only). The side picture's first handle
# stays, as the page frees it, and the one loaded here for the page before
# is freed at the next such page (that page's window is gone by then); the
# header's is freed when replaced.
#
# Before the folder is made: the old version's removal may remove it.
zhasnik_nsis_replace("Section \"-Core installation\"\n"
                     "Section \"-Core installation\"\n  Call ZhasnikBeforeInstall\n")
zhasnik_nsis_replace("Section \"Uninstall\"\n" "Section \"Uninstall\"\n  Call un.ZhasnikEndRunning\n")
zhasnik_nsis_replace(
  "  !insertmacro MUI_LANGUAGE \"Welsh\"\n"
  "  !insertmacro MUI_LANGUAGE \"Welsh\"\n\
  LangString ZhasnikAlreadyInstalled \${LANG_CZECH} \"@CPACK_NSIS_PACKAGE_NAME@ už je nainstalován.$\\n$\\nOdinstalovat starou verzi před instalací nové?\"\n\
  LangString ZhasnikAlreadyInstalled \${LANG_ENGLISH} \"@CPACK_NSIS_PACKAGE_NAME@ is already installed.$\\n$\\nUninstall the old version before installing the new one?\"\n\
  LangString ZhasnikUninstallFailed \${LANG_CZECH} \"Odinstalace se nezdařila.\"\n\
  LangString ZhasnikUninstallFailed \${LANG_ENGLISH} \"Uninstall failed.\"\n\
  LangString ZhasnikRunning \${LANG_CZECH} \"@CPACK_NSIS_PACKAGE_NAME@ běží. Ukončit ho a pokračovat?$\\n$\\nNaplánované vypnutí se tím zruší.\"\n\
  LangString ZhasnikRunning \${LANG_ENGLISH} \"@CPACK_NSIS_PACKAGE_NAME@ is running. End it and go on?$\\n$\\nA scheduled power-off is cancelled with it.\"\n\
  LangString ZhasnikStillRunning \${LANG_CZECH} \"@CPACK_NSIS_PACKAGE_NAME@ se neukončil. Ukončete ho a spusťte instalaci znovu.\"\n\
  LangString ZhasnikStillRunning \${LANG_ENGLISH} \"@CPACK_NSIS_PACKAGE_NAME@ did not end. End it and run this again.\"\n\
  !macro ZhasnikEndRunning prefix\n\
  Function \${prefix}ZhasnikEndRunning\n\
    FindWindow $0 \"\" \"Časované vypnutí systému\"\n\
    IntCmp $0 0 done\n\
    MessageBox MB_OKCANCEL|MB_ICONQUESTION \"$(ZhasnikRunning)\" /SD IDOK IDOK close\n\
    Quit\n\
  close:\n\
    System::Call 'user32::GetWindowThreadProcessId(p r0, *i .r2)'\n\
    System::Call 'kernel32::OpenProcess(i 0x00100000, i 0, i r2) p .r3'\n\
    SendMessage $0 \${WM_CLOSE} 0 0 /TIMEOUT=5000\n\
    IntCmp $3 0 poll\n\
    System::Call 'kernel32::WaitForSingleObject(p r3, i 15000) i .r4'\n\
    System::Call 'kernel32::CloseHandle(p r3)'\n\
    IntCmp $4 0 done stuck stuck\n\
  poll:\n\
    StrCpy $1 0\n\
  wait:\n\
    Sleep 200\n\
    FindWindow $0 \"\" \"Časované vypnutí systému\"\n\
    IntCmp $0 0 done\n\
    IntOp $1 $1 + 1\n\
    IntCmp $1 75 0 wait\n\
  stuck:\n\
    MessageBox MB_OK|MB_ICONSTOP \"$(ZhasnikStillRunning)\" /SD IDOK\n\
    Quit\n\
  done:\n\
  FunctionEnd\n\
  !macroend\n\
  !insertmacro ZhasnikEndRunning \"\"\n\
  !insertmacro ZhasnikEndRunning \"un.\"\n\
  Function ZhasnikBeforeInstall\n\
    Call ZhasnikEndRunning\n\
${remove_old}\
  zhasnikOldGone:\n\
  FunctionEnd\n\
  BrandingText \" \"\n\
  Var ZhasnikSidePicture\n\
  !macro ZhasnikFitPictures prefix\n\
  Function \${prefix}ZhasnikFitPicture\n\
    System::Store s\n\
    GetDlgItem $1 $MUI_HWND 1200\n\
    StrCpy $R9 \"$PLUGINSDIR\\modern-wizard.bmp\"\n\
    StrCpy $R6 0\n\
    IntCmp $1 0 +2\n\
    Call \${prefix}ZhasnikFitOne\n\
    GetDlgItem $1 $HWNDPARENT 1046\n\
    StrCpy $R9 \"$PLUGINSDIR\\modern-header.bmp\"\n\
    StrCpy $R6 1\n\
    IntCmp $1 0 +2\n\
    Call \${prefix}ZhasnikFitOne\n\
    System::Store l\n\
  FunctionEnd\n\
  Function \${prefix}ZhasnikFitOne\n\
    System::Call '*(i,i,i,i) p.r2'\n\
    System::Call 'user32::GetClientRect(p r1, p r2)'\n\
    System::Call '*$2(i,i,i.r3,i.r4)'\n\
    System::Free $2\n\
    IntCmp $3 0 zhasnikFitDone\n\
    IntCmp $4 0 zhasnikFitDone\n\
    System::Call 'user32::LoadImageW(p 0, w R9, i 0, i 0, i 0, i 0x10) p.r9'\n\
    IntCmp $9 0 zhasnikFitDone\n\
    System::Alloc 32\n\
    Pop $2\n\
    System::Call 'gdi32::GetObjectW(p r9, i 32, p r2) i.r5'\n\
    System::Call '*$2(i,i.R8,i.R7)'\n\
    System::Free $2\n\
    System::Call 'gdi32::DeleteObject(p r9)'\n\
    IntCmp $5 0 zhasnikFitDone\n\
    IntCmp $R8 0 zhasnikFitDone\n\
    IntCmp $R7 0 zhasnikFitDone\n\
    IntOp $5 $3 * $R7\n\
    IntOp $6 $4 * $R8\n\
    IntCmp $5 $6 zhasnikWide zhasnikTall zhasnikWide\n\
  zhasnikWide:\n\
    StrCpy $7 $3\n\
    IntOp $8 $5 / $R8\n\
    Goto zhasnikLoad\n\
  zhasnikTall:\n\
    IntOp $7 $6 / $R7\n\
    StrCpy $8 $4\n\
  zhasnikLoad:\n\
    System::Call 'user32::LoadImageW(p 0, w R9, i 0, i r7, i r8, i 0x10) p.r9'\n\
    IntCmp $9 0 zhasnikFitDone\n\
    System::Call 'user32::GetWindowLongW(p r1, i -16) i.r5'\n\
    IntOp $5 $5 | 0x200\n\
    System::Call 'user32::SetWindowLongW(p r1, i -16, i r5)'\n\
    SendMessage $1 0x172 0 $9 $5\n\
    System::Call 'user32::SetWindowPos(p r1, p 0, i 0, i 0, i r3, i r4, i 0x16)'\n\
    IntCmp $R6 0 zhasnikKeepFirst\n\
    IntCmp $5 0 zhasnikFitDone\n\
    System::Call 'gdi32::DeleteObject(p r5)'\n\
    Goto zhasnikFitDone\n\
  zhasnikKeepFirst:\n\
    IntCmp $ZhasnikSidePicture 0 +2\n\
    System::Call 'gdi32::DeleteObject(p $ZhasnikSidePicture)'\n\
    StrCpy $ZhasnikSidePicture $9\n\
  zhasnikFitDone:\n\
  FunctionEnd\n\
  !macroend\n\
  !insertmacro ZhasnikFitPictures \"\"\n\
  !insertmacro ZhasnikFitPictures \"un.\"\n\
  Function ZhasnikStart\n\
    Exec '\"$WINDIR\\explorer.exe\" \"$INSTDIR\\zhasnik.exe\"'\n\
  FunctionEnd\n")
# The vendor's key, once the program's is gone, if nothing else is in it.
zhasnik_nsis_replace(
  "  DeleteRegKey /ifempty SHCTX \"Software\\@CPACK_PACKAGE_VENDOR@\\@CPACK_PACKAGE_INSTALL_REGISTRY_KEY@\"\n"
  "  DeleteRegKey /ifempty SHCTX \"Software\\@CPACK_PACKAGE_VENDOR@\\@CPACK_PACKAGE_INSTALL_REGISTRY_KEY@\"\n\
  DeleteRegKey /ifempty SHCTX \"Software\\@CPACK_PACKAGE_VENDOR@\"\n")
file(WRITE ${CMAKE_BINARY_DIR}/nsis/NSIS.template.in "${nsis_script}")
set(CPACK_MODULE_PATH ${CMAKE_BINARY_DIR}/nsis)
include(CPack)
