; The Windows installer of Vantor Redavez Studio, made with NSIS (packaging/windows/make-installer.sh):
;   makensis -DVERSION=1.2.4 -DVI_VERSION=1.2.4.0 -DPROGRAM=vansig-studio.exe -DOUTFILE=setup.exe installer.nsi
; For the one user who runs it, without administrator rights: the program goes into that user's own
; programs folder, with a Start menu entry and an uninstaller of its own. The shows live in the
; roaming application-data folder and are never touched, by an update or by the uninstaller.
; Updates run it silently: setup.exe /S /LAUNCH (wait for the old program to end, then start the new one).
; A 64-bit installer for the 64-bit program (and Wine without its 32-bit half runs it).
Target amd64-unicode
ManifestDPIAware true

!ifndef VERSION | VI_VERSION | PROGRAM | OUTFILE
  !error "VERSION, VI_VERSION, PROGRAM and OUTFILE are given by make-installer.sh"
!endif

!define PRODUCT "Vantor Redavez Studio"
!define PROGRAM_FILE "vansig-studio.exe"
!define SHORTCUT "$SMPROGRAMS\${PRODUCT}.lnk"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\com.vantorsignage.studio"

!include "MUI2.nsh"
!include "FileFunc.nsh"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
SetCompressor /SOLID lzma
BrandingText "${PRODUCT} ${VERSION}"
ShowInstDetails nevershow
ShowUninstDetails nevershow

VIProductVersion "${VI_VERSION}"
VIFileVersion "${VI_VERSION}"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "Vantor Signage"
VIAddVersionKey "LegalCopyright" "Vantor Signage"
VIAddVersionKey "FileDescription" "${PRODUCT} installer"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"

!define MUI_WELCOMEPAGE_TITLE "Welcome to ${PRODUCT}"
!define MUI_WELCOMEPAGE_TEXT "This puts ${PRODUCT} ${VERSION} on this computer, for you. It takes a moment and needs no administrator password.$\r$\n$\r$\nYour shows are kept safe: installing never changes them."
!define MUI_FINISHPAGE_TITLE "${PRODUCT} is ready"
!define MUI_FINISHPAGE_TEXT "You will find it in the Start menu."
!define MUI_FINISHPAGE_RUN "$INSTDIR\${PROGRAM_FILE}"
!define MUI_FINISHPAGE_RUN_TEXT "Open ${PRODUCT} now"
!define MUI_UNCONFIRMPAGE_TEXT_TOP "This removes ${PRODUCT} from this computer. Your shows and pictures stay where they are, so you can install it again later and carry on."
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; Windows replaces no program that is running: wait up to 30 seconds for it to end (an update
; starts this installer just before the old program ends), then ask the user to close it.
!macro WAIT_FOR_PROGRAM prefix
Function ${prefix}WaitForProgram
  StrCpy $R9 0
  retry:
    IfFileExists "$INSTDIR\${PROGRAM_FILE}" 0 done
    ClearErrors
    FileOpen $R8 "$INSTDIR\${PROGRAM_FILE}" a
    IfErrors busy
    FileClose $R8
    Goto done
  busy:
    IntOp $R9 $R9 + 1
    IntCmp $R9 120 ask 0 ask
    Sleep 250
    Goto retry
  ask:
    MessageBox MB_RETRYCANCEL|MB_ICONINFORMATION "${PRODUCT} is still open. Please close it, then click Retry." /SD IDCANCEL IDRETRY again
    Abort "${PRODUCT} is still open, so nothing was changed."
  again:
    StrCpy $R9 0
    Goto retry
  done:
FunctionEnd
!macroend
!insertmacro WAIT_FOR_PROGRAM ""
!insertmacro WAIT_FOR_PROGRAM "un."

Function .onInit
  SetShellVarContext current
FunctionEnd

Function un.onInit
  SetShellVarContext current
FunctionEnd

Section "Install"
  Call WaitForProgram
  SetOutPath "$INSTDIR"
  File "/oname=${PROGRAM_FILE}" "${PROGRAM}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "${SHORTCUT}" "$INSTDIR\${PROGRAM_FILE}" "" "$INSTDIR\${PROGRAM_FILE}" 0 SW_SHOWNORMAL "" "Make shows for your signage screens"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Vantor Signage"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${PROGRAM_FILE}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "URLInfoAbout" "https://www.vantorsignage.com/"
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" "$0"

  ; An update asks for the new version to be started once it is in place.
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/LAUNCH" $R1
  IfErrors +2 0
    Exec '"$INSTDIR\${PROGRAM_FILE}"'
SectionEnd

Section "Uninstall"
  Call un.WaitForProgram
  Delete "$INSTDIR\${PROGRAM_FILE}"
  Delete "$INSTDIR\uninstall.exe"
  ; Left by an update: its installer and a download that did not finish.
  RMDir /r "$INSTDIR\update"
  RMDir /r "$INSTDIR\downloads"
  RMDir "$INSTDIR"
  Delete "${SHORTCUT}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ; The data folder ($APPDATA\com.vantorsignage.studio: the shows, pictures and videos) is the
  ; user's own work and stays.
SectionEnd
