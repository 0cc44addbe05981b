; The Windows installer of VeltConnect (NSIS). makensis gets VERSION, PROGRAM (veltconnect.exe),
; ICON and OUTFILE from packaging/windows/CMakeLists.txt. A silent run (/S) installs without
; asking; the uninstaller removes the program, its start-menu entries and its registry values,
; and leaves the user's data folder (%APPDATA%\veltconnect) as it is.
; A 64-bit installer for the 64-bit program (it runs where a 32-bit one would need WoW64).
Target amd64-unicode
!include x64.nsh

!define PRODUCT "VeltConnect"
!define UNINSTALLKEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\VeltConnect"
!define EMULATIONKEY "Software\Microsoft\Internet Explorer\Main\FeatureControl\FEATURE_BROWSER_EMULATION"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
Icon "${ICON}"
UninstallIcon "${ICON}"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Function .onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Section "VeltConnect"
  SetOutPath "$INSTDIR"
  File "/oname=veltconnect.exe" "${PROGRAM}"
  File "/oname=veltconnect.ico" "${ICON}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateDirectory "$SMPROGRAMS\${PRODUCT}"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk" "$INSTDIR\veltconnect.exe" "" "$INSTDIR\veltconnect.ico" 0
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\Uninstall ${PRODUCT}.lnk" "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "${UNINSTALLKEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALLKEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALLKEY}" "Publisher" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALLKEY}" "DisplayIcon" "$INSTDIR\veltconnect.ico"
  WriteRegStr HKLM "${UNINSTALLKEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALLKEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALLKEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALLKEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALLKEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  Delete "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk"
  Delete "$SMPROGRAMS\${PRODUCT}\Uninstall ${PRODUCT}.lnk"
  RMDir "$SMPROGRAMS\${PRODUCT}"
  Delete "$INSTDIR\veltconnect.exe"
  Delete "$INSTDIR\veltconnect.ico"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALLKEY}"
  ; The program's own browser-emulation values (it writes them at every start).
  DeleteRegValue HKCU "${EMULATIONKEY}" "veltconnect.exe"
  DeleteRegValue HKLM "${EMULATIONKEY}" "veltconnect.exe"
SectionEnd
