; SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
;
; SPDX-License-Identifier: GPL-3.0-or-later

; Installer of the Windows edition, built by packaging/windows/build.sh:
;   makensis -DVERSION=1.2 -DSTAGE=<folder with the programs> -DOUTFILE=<setup.exe> [-DMANUAL] [-DSTATION] installer.nsi
; Installs for all users under Program Files, with Start-menu entries and an uninstaller that
; Windows lists under its installed programs. /S installs (and uninstalls) silently.
; MANUAL: the stage holds the user manual (tqm5150-manual.html and .pdf).
; STATION: the stage holds tqm5150-station.exe, which opens .map files.
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma

!include MUI2.nsh
!include WordFunc.nsh
!include LogicLib.nsh
!include FileFunc.nsh

!ifndef VERSION
  !error "VERSION is not defined"
!endif
!ifndef STAGE
  !error "STAGE is not defined"
!endif
!ifndef OUTFILE
  !error "OUTFILE is not defined"
!endif

!define PRODUCT "TQM5150 업그레이드"
!define PROGRAM "tqm5150-upgrade.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\TQM5150 Upgrade"
!define ENV_KEY "SYSTEM\CurrentControlSet\Control\Session Manager\Environment"
!define MAP_PROGID "TQM5150.MapFile"
!define PROMPT_LINK "명령 프롬프트 (tqm5150-send)"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\TQM5150 Upgrade"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin
BrandingText "${PRODUCT} ${VERSION}"
VIProductVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=1042 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1042 "FileDescription" "${PRODUCT} ${VERSION} 설치"
VIAddVersionKey /LANG=1042 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1042 "CompanyName" "TQM5150 upgrade developers"
VIAddVersionKey /LANG=1042 "LegalCopyright" "TQM5150 upgrade developers, GPL-3.0-or-later"

!define MUI_ICON "${STAGE}/tqm5150-upgrade.ico"
!define MUI_UNICON "${STAGE}/tqm5150-upgrade.ico"
!define MUI_COMPONENTSPAGE_NODESC

; The licence of the programs; the notices of what is linked into them are installed beside them.
!define MUI_LICENSEPAGE_TEXT_TOP "GPL-3.0-or-later로 배포됩니다. 포함된 다른 소프트웨어: THIRD-PARTY-NOTICES.txt"
!define MUI_LICENSEPAGE_BUTTON "다음(&N) >"
!define MUI_LICENSEPAGE_TEXT_BOTTOM "GPL은 이 프로그램을 쓰는 데 동의를 요구하지 않습니다. 배포하거나 고칠 때의 조건입니다."
!insertmacro MUI_PAGE_LICENSE "${STAGE}/LICENSE.txt"
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
; The installer runs elevated: the program is started, if the user asks, through Explorer, so it
; runs as the user who is logged on and not as administrator. Not ticked by default.
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_NOTCHECKED
!define MUI_FINISHPAGE_RUN_TEXT "${PRODUCT} 실행"
!define MUI_FINISHPAGE_RUN_FUNCTION RunAsUser
!ifdef MANUAL
  !define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\tqm5150-manual.html"
  !define MUI_FINISHPAGE_SHOWREADME_TEXT "사용 설명서 보기"
  !define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
!endif
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Korean"

; Korean.nlf asks for 굴림, which only a Korean Windows (or one with the Korean supplemental fonts)
; has; elsewhere the pages fell back to a face without Hangul. Malgun Gothic carries Hangul and
; comes with every Windows since Vista.
SetFont /LANG=${LANG_KOREAN} "Malgun Gothic" 9

Function RunAsUser
  Exec '"$WINDIR\explorer.exe" "$INSTDIR\${PROGRAM}"'
FunctionEnd

Section "!${PRODUCT}" SecMain
  SectionIn RO
  SetOutPath "$INSTDIR"
  File "${STAGE}/tqm5150-upgrade.exe"
  File /nonfatal "${STAGE}/tqm5150-send.exe"
  File "${STAGE}/README.txt"
  File "${STAGE}/LICENSE.txt"
  File "${STAGE}/THIRD-PARTY-NOTICES.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateDirectory "$SMPROGRAMS\${PRODUCT}"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk" "$INSTDIR\${PROGRAM}" "" "$INSTDIR\${PROGRAM}" 0
  ; A command prompt in the program folder, with the folder on its PATH, for tqm5150-send.
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\${PROMPT_LINK}.lnk" "$SYSDIR\cmd.exe" \
    '/k set "PATH=$INSTDIR;%PATH%" && tqm5150-send --help' "$SYSDIR\cmd.exe" 0
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\${PRODUCT} 제거.lnk" "$INSTDIR\uninstall.exe"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "TQM5150 upgrade developers"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${PROGRAM},0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

!ifdef MANUAL
Section "-Manual"
  SetOutPath "$INSTDIR"
  File "${STAGE}/tqm5150-manual.html"
  File "${STAGE}/tqm5150-manual.pdf"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\사용 설명서.lnk" "$INSTDIR\tqm5150-manual.html"
SectionEnd
!endif

!ifdef STATION
; The station opens .map files. It takes the association only when no other program has it; it
; is always offered under "Open with" (OpenWithProgids).
Section "-Station"
  SetOutPath "$INSTDIR"
  File "${STAGE}/tqm5150-station.exe"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\TQM5150 업그레이드 스테이션.lnk" "$INSTDIR\tqm5150-station.exe" "" \
    "$INSTDIR\tqm5150-station.exe" 0
  WriteRegStr HKLM "Software\Classes\${MAP_PROGID}" "" "TQM5150 지도 파일"
  WriteRegStr HKLM "Software\Classes\${MAP_PROGID}\DefaultIcon" "" "$INSTDIR\tqm5150-station.exe,0"
  WriteRegStr HKLM "Software\Classes\${MAP_PROGID}\shell\open\command" "" '"$INSTDIR\tqm5150-station.exe" "%1"'
  WriteRegStr HKLM "Software\Classes\.map\OpenWithProgids" "${MAP_PROGID}" ""
  ReadRegStr $0 HKCR ".map" ""
  ${If} $0 == ""
    WriteRegStr HKLM "Software\Classes\.map" "" "${MAP_PROGID}"
  ${EndIf}
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd
!endif

; Off by default. For every user: the installation is for all users, and the administrator's own
; PATH (HKCU of an elevated installer) can belong to another account than the one logged on.
Section /o "PATH에 프로그램 폴더 추가" SecPath
  ReadRegStr $0 HKLM "${ENV_KEY}" "Path"
  ; NSIS strings end at 1024 characters: a longer PATH is left alone rather than cut.
  StrLen $1 $0
  ${If} $1 > 900
    MessageBox MB_OK|MB_ICONINFORMATION "PATH가 너무 길어 바꾸지 않았습니다. 시작 메뉴의 $\"${PROMPT_LINK}$\"를 쓰십시오." /SD IDOK
    Return
  ${EndIf}
  ; Already there (as a whole entry, in any case)?
  ${WordReplace} ";$0;" ";$INSTDIR;" ";" "+" $2
  ${If} $2 == ";$0;"
    ${If} $0 == ""
      StrCpy $0 "$INSTDIR"
    ${Else}
      StrCpy $0 "$0;$INSTDIR"
    ${EndIf}
    WriteRegExpandStr HKLM "${ENV_KEY}" "Path" "$0"
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "AddedToPath" 1
    SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=2000
  ${EndIf}
SectionEnd

Section "Uninstall"
  ReadRegDWORD $0 HKLM "${UNINSTALL_KEY}" "AddedToPath"
  ${If} $0 == 1
    ReadRegStr $1 HKLM "${ENV_KEY}" "Path"
    StrLen $2 $1
    ${If} $2 < 1000
      ; Take out the whole entry wherever it stands, then the separators added around the ends.
      ${un.WordReplace} ";$1;" ";$INSTDIR;" ";" "+" $1
      StrCpy $1 $1 "" 1
      StrCpy $1 $1 -1
      WriteRegExpandStr HKLM "${ENV_KEY}" "Path" "$1"
      SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=2000
    ${EndIf}
  ${EndIf}

  ReadRegStr $0 HKLM "Software\Classes\.map" ""
  ${If} $0 == "${MAP_PROGID}"
    DeleteRegValue HKLM "Software\Classes\.map" ""
  ${EndIf}
  DeleteRegValue HKLM "Software\Classes\.map\OpenWithProgids" "${MAP_PROGID}"
  DeleteRegKey /ifempty HKLM "Software\Classes\.map\OpenWithProgids"
  DeleteRegKey /ifempty HKLM "Software\Classes\.map"
  DeleteRegKey HKLM "Software\Classes\${MAP_PROGID}"

  Delete "$INSTDIR\tqm5150-upgrade.exe"
  Delete "$INSTDIR\tqm5150-send.exe"
  Delete "$INSTDIR\tqm5150-station.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\THIRD-PARTY-NOTICES.txt"
  Delete "$INSTDIR\tqm5150-manual.html"
  Delete "$INSTDIR\tqm5150-manual.pdf"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk"
  Delete "$SMPROGRAMS\${PRODUCT}\${PROMPT_LINK}.lnk"
  Delete "$SMPROGRAMS\${PRODUCT}\사용 설명서.lnk"
  Delete "$SMPROGRAMS\${PRODUCT}\TQM5150 업그레이드 스테이션.lnk"
  Delete "$SMPROGRAMS\${PRODUCT}\${PRODUCT} 제거.lnk"
  RMDir "$SMPROGRAMS\${PRODUCT}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd

Function .onInit
  SetRegView 64
  SetShellVarContext all
  ; "/PATH" ticks the PATH choice, for silent installs (setup.exe /S /PATH).
  ${GetOptions} $CMDLINE "/PATH" $0
  ${IfNot} ${Errors}
    SectionSetFlags ${SecPath} ${SF_SELECTED}
  ${EndIf}
FunctionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd
