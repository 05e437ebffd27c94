; The per-user Windows installer of Quenlix. Built by the `installer` target of the windows
; build (installer.cmake), which passes:
;   PRODUCT         the product's name as app.json writes it (also the publisher's)
;   VERSION         the project's version (the same as the executable's version resource)
;   EXECUTABLE      quenlix.exe
;   LOADER          WebView2Loader.dll
;   ICON            the application icon (.ico)
;   IDENTIFIER      the application identifier: the web view's data folder is named after it
;   OUTFILE         the installer to write
;   WIZARD_BITMAP   the Welcome and Finish pages' picture (164x314 BMP), made from icons/
;   HEADER_BITMAP   the other pages' header picture (150x57 BMP), made from icons/
;   SIGN            optional: a command that signs the file it is given in place; with it
;                   the uninstaller is signed before it is packed, and the installer last
;
; Installs without administrator rights into %LOCALAPPDATA%\Programs\Quenlix, registers the
; quenlix:// scheme for this user, adds a Start-menu shortcut and an Uninstall entry. The web
; view's data (%LOCALAPPDATA%\<identifier>) is never written here: upgrades keep it, and the
; uninstaller removes it only when the user asks.

Unicode true
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma
; No file times in the installer: two builds of one commit give the same bytes.
SetDateSave off

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include nsDialogs.nsh
!include WinMessages.nsh
!include WordFunc.nsh

!define PUBLISHER "${PRODUCT}"
!define CLASSES_KEY "Software\Classes\quenlix"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Quenlix"
; The class of the shell's main window ("<productName>Window", as the Win32 platform names
; it): a running shell is asked to close through it.
!define WINDOW_CLASS "QuenlixWindow"
; The WebView2 runtime's client key of Microsoft Edge Update and its Evergreen bootstrapper.
!define WEBVIEW2_CLIENT "Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
!define WEBVIEW2_BOOTSTRAPPER "https://go.microsoft.com/fwlink/p/?LinkId=2124703"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "© ${PUBLISHER}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_WELCOMEFINISHPAGE_BITMAP "${WIZARD_BITMAP}"
!define MUI_UNWELCOMEFINISHPAGE_BITMAP "${WIZARD_BITMAP}"
!define MUI_HEADERIMAGE
!define MUI_HEADERIMAGE_RIGHT
!define MUI_HEADERIMAGE_BITMAP "${HEADER_BITMAP}"
!define MUI_HEADERIMAGE_UNBITMAP "${HEADER_BITMAP}"

!ifdef SIGN
  !uninstfinalize '"${SIGN}" "%1"' = 0
  !finalize '"${SIGN}" "%1"' = 0
!endif

Var RuntimeVersion
; The runtime's version when the installer started: the runtime page shows only when it
; was missing then, so the first page a user sees is the same on every visit.
Var RuntimeAtStart
Var InstalledVersion
Var RemoveData
Var RemoveDataBox

; Pages. The runtime page comes first and shows only when no WebView2 runtime is installed;
; then Welcome is the first page and has no Back.
Page custom RuntimePageCreate
!define MUI_PAGE_CUSTOMFUNCTION_SHOW WelcomeShow
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\quenlix.exe"
!define MUI_PAGE_CUSTOMFUNCTION_SHOW FinishShow
!insertmacro MUI_PAGE_FINISH

UninstPage custom un.DataPageCreate un.DataPageLeave
!insertmacro MUI_UNPAGE_INSTFILES

; The first language is the fallback; NSIS picks the one matching the system's UI language.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Turkish"

LangString RuntimeTitle ${LANG_ENGLISH} "WebView2 runtime"
LangString RuntimeTitle ${LANG_TURKISH} "WebView2 çalışma zamanı"
LangString RuntimeSubtitle ${LANG_ENGLISH} "Quenlix needs the Microsoft Edge WebView2 runtime."
LangString RuntimeSubtitle ${LANG_TURKISH} "Quenlix, Microsoft Edge WebView2 çalışma zamanına ihtiyaç duyar."
LangString RuntimeMissing ${LANG_ENGLISH} "The Microsoft Edge WebView2 runtime is not installed on this computer. Quenlix cannot start without it.$\r$\n$\r$\nDownload Microsoft's installer from the link below and run it, before or after this setup. You can go on with this setup now, or cancel it."
LangString RuntimeMissing ${LANG_TURKISH} "Bu bilgisayarda Microsoft Edge WebView2 çalışma zamanı kurulu değil. Quenlix onsuz başlayamaz.$\r$\n$\r$\nMicrosoft'un kurulum programını aşağıdaki bağlantıdan indirip bu kurulumdan önce ya da sonra çalıştırın. Bu kuruluma şimdi devam edebilir ya da iptal edebilirsiniz."
LangString RuntimeLink ${LANG_ENGLISH} "Download the WebView2 runtime from Microsoft"
LangString RuntimeLink ${LANG_TURKISH} "WebView2 çalışma zamanını Microsoft'tan indirin"
LangString ShellRunning ${LANG_ENGLISH} "Quenlix is still running and cannot be replaced.$\r$\n$\r$\nClose Quenlix, then choose Retry, or choose Cancel to stop."
LangString ShellRunning ${LANG_TURKISH} "Quenlix hâlâ çalışıyor ve değiştirilemiyor.$\r$\n$\r$\nQuenlix'i kapatıp Yeniden Dene'yi seçin ya da durdurmak için İptal'i seçin."
LangString WaitingForShell ${LANG_ENGLISH} "Waiting for the running Quenlix to close..."
LangString WaitingForShell ${LANG_TURKISH} "Çalışan Quenlix'in kapanması bekleniyor..."
LangString NewerInstalled ${LANG_ENGLISH} "A newer version of Quenlix ($InstalledVersion) is installed. This setup installs version ${VERSION}.$\r$\n$\r$\nReplace the newer version with this older one?"
LangString NewerInstalled ${LANG_TURKISH} "Quenlix'in daha yeni bir sürümü ($InstalledVersion) kurulu. Bu kurulum ${VERSION} sürümünü kurar.$\r$\n$\r$\nYeni sürüm bu eski sürümle değiştirilsin mi?"
LangString FinishNoRuntime ${LANG_ENGLISH} "Quenlix has been installed on your computer.$\r$\n$\r$\nIt starts once the Microsoft Edge WebView2 runtime is installed: download it from ${WEBVIEW2_BOOTSTRAPPER}$\r$\n$\r$\nClick Finish to close Setup."
LangString FinishNoRuntime ${LANG_TURKISH} "Quenlix bilgisayarınıza kuruldu.$\r$\n$\r$\nMicrosoft Edge WebView2 çalışma zamanı kurulunca başlar: ${WEBVIEW2_BOOTSTRAPPER} adresinden indirin.$\r$\n$\r$\nKurulumu kapatmak için Bitir'e tıklayın."
LangString DataTitle ${LANG_ENGLISH} "Uninstall Quenlix"
LangString DataTitle ${LANG_TURKISH} "Quenlix'i kaldır"
LangString DataSubtitle ${LANG_ENGLISH} "Quenlix will be removed from this computer."
LangString DataSubtitle ${LANG_TURKISH} "Quenlix bu bilgisayardan kaldırılacak."
LangString DataText ${LANG_ENGLISH} "Quenlix will be removed from $INSTDIR. Your sign-in and settings stay unless you tick the box below."
LangString DataText ${LANG_TURKISH} "Quenlix $INSTDIR klasöründen kaldırılacak. Aşağıdaki kutuyu işaretlemezseniz oturumunuz ve ayarlarınız kalır."
LangString DataBox ${LANG_ENGLISH} "Also remove my data (sign-in and settings)"
LangString DataBox ${LANG_TURKISH} "Verilerimi de kaldır (oturum ve ayarlar)"

; The installed version of the WebView2 runtime, or "" when there is none: the "pv" value of
; its client key, per machine (the 32-bit view on 64-bit Windows) or per user, where a value
; of "" or "0.0.0.0" means not installed.
!macro RUNTIME_VERSION_FROM root key
  ${If} $RuntimeVersion == ""
    ClearErrors
    ReadRegStr $RuntimeVersion ${root} "${key}" "pv"
    ${If} ${Errors}
    ${OrIf} $RuntimeVersion == "0.0.0.0"
      StrCpy $RuntimeVersion ""
    ${EndIf}
  ${EndIf}
!macroend

Function FindRuntime
  StrCpy $RuntimeVersion ""
  !insertmacro RUNTIME_VERSION_FROM HKLM "SOFTWARE\WOW6432Node\${WEBVIEW2_CLIENT}"
  !insertmacro RUNTIME_VERSION_FROM HKCU "Software\${WEBVIEW2_CLIENT}"
FunctionEnd

; Installing over a newer version asks first; silent mode refuses (exit code 2, as when a
; running Quenlix stays open), and so does the answer No (exit code 1, the user's cancel).
Function .onInit
  Call FindRuntime
  StrCpy $RuntimeAtStart $RuntimeVersion
  ClearErrors
  ReadRegStr $InstalledVersion HKCU "${UNINSTALL_KEY}" "DisplayVersion"
  ${If} ${Errors}
  ${OrIf} $InstalledVersion == ""
    Return
  ${EndIf}
  ${VersionCompare} "$InstalledVersion" "${VERSION}" $0
  ${If} $0 == 1
    MessageBox MB_YESNO|MB_ICONEXCLAMATION|MB_DEFBUTTON2 "$(NewerInstalled)" /SD IDNO IDYES replace
    ${If} ${Silent}
      SetErrorLevel 2
    ${Else}
      SetErrorLevel 1
    ${EndIf}
    Quit
    replace:
  ${EndIf}
FunctionEnd

Function RuntimePageCreate
  ${If} $RuntimeAtStart != ""
    Abort  ; installed: the page is skipped
  ${EndIf}
  !insertmacro MUI_HEADER_TEXT "$(RuntimeTitle)" "$(RuntimeSubtitle)"
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateLabel} 0 0 100% 60u "$(RuntimeMissing)"
  Pop $0
  ${NSD_CreateLink} 0 70u 100% 12u "$(RuntimeLink)"
  Pop $0
  ${NSD_OnClick} $0 OpenRuntimeDownload
  ${NSD_CreateLabel} 0 84u 100% 12u "${WEBVIEW2_BOOTSTRAPPER}"
  Pop $0
  nsDialogs::Show
FunctionEnd

Function WelcomeShow
  ${If} $RuntimeAtStart != ""
    GetDlgItem $0 $HWNDPARENT 3  ; "< Back": before Welcome there is only the skipped page
    EnableWindow $0 0
    ShowWindow $0 ${SW_HIDE}
  ${EndIf}
FunctionEnd

; Without the runtime, "Run Quenlix" would lead straight to the missing-runtime dialog: the
; page says what is missing instead. Looked up again, as it may have been installed meanwhile.
Function FinishShow
  Call FindRuntime
  ${If} $RuntimeVersion == ""
    ${NSD_Uncheck} $mui.FinishPage.Run
    EnableWindow $mui.FinishPage.Run 0
    ShowWindow $mui.FinishPage.Run ${SW_HIDE}
    ${NSD_SetText} $mui.FinishPage.Text "$(FinishNoRuntime)"
  ${EndIf}
FunctionEnd

; The browser opens Microsoft's download; the installer itself downloads nothing.
Function OpenRuntimeDownload
  Pop $0
  ExecShell "open" "${WEBVIEW2_BOOTSTRAPPER}"
FunctionEnd

; A running shell holds quenlix.exe open. Ask it to close (its window gets WM_CLOSE), wait a
; little, then offer Retry/Cancel; silent mode cancels. Cancel stops with nothing changed.
!macro CLOSE_RUNNING_SHELL un
Function ${un}ExecutableInUse
  ; Leaves 1 on the stack while "$INSTDIR\quenlix.exe" cannot be opened for writing.
  ${IfNot} ${FileExists} "$INSTDIR\quenlix.exe"
    Push 0
    Return
  ${EndIf}
  ClearErrors
  FileOpen $0 "$INSTDIR\quenlix.exe" a
  ${If} ${Errors}
    Push 1
  ${Else}
    FileClose $0
    Push 0
  ${EndIf}
FunctionEnd

Function ${un}CloseRunningShell
  ${Do}
    Call ${un}ExecutableInUse
    Pop $1
    ${If} $1 == 0
      Return
    ${EndIf}
    DetailPrint "$(WaitingForShell)"
    StrCpy $2 0
    ${Do}
      FindWindow $2 "${WINDOW_CLASS}" "" "" $2
      ${If} $2 == 0
        ${Break}
      ${EndIf}
      SendMessage $2 ${WM_CLOSE} 0 0 /TIMEOUT=2000
    ${Loop}
    ; Up to 10 s for the shell to end.
    ${For} $3 1 20
      Sleep 500
      Call ${un}ExecutableInUse
      Pop $1
      ${If} $1 == 0
        Return
      ${EndIf}
    ${Next}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(ShellRunning)" /SD IDCANCEL IDRETRY retry
    Abort
    retry:
  ${Loop}
FunctionEnd
!macroend
!insertmacro CLOSE_RUNNING_SHELL ""
!insertmacro CLOSE_RUNNING_SHELL "un."

Section "Quenlix"
  Call CloseRunningShell
  SetOutPath "$INSTDIR"
  File "/oname=quenlix.exe" "${EXECUTABLE}"
  File "/oname=WebView2Loader.dll" "${LOADER}"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The scheme: "%1" quoted, so a link is always one argument.
  WriteRegStr HKCU "${CLASSES_KEY}" "" "URL:Quenlix"
  WriteRegStr HKCU "${CLASSES_KEY}" "URL Protocol" ""
  WriteRegStr HKCU "${CLASSES_KEY}\DefaultIcon" "" "$INSTDIR\quenlix.exe,0"
  WriteRegStr HKCU "${CLASSES_KEY}\shell\open\command" "" '"$INSTDIR\quenlix.exe" "%1"'

  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\quenlix.exe" "" "$INSTDIR\quenlix.exe" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\quenlix.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Function un.DataPageCreate
  !insertmacro MUI_HEADER_TEXT "$(DataTitle)" "$(DataSubtitle)"
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateLabel} 0 0 100% 36u "$(DataText)"
  Pop $0
  ${NSD_CreateCheckbox} 0 44u 100% 12u "$(DataBox)"
  Pop $RemoveDataBox
  nsDialogs::Show
FunctionEnd

Function un.DataPageLeave
  ${NSD_GetState} $RemoveDataBox $RemoveData
FunctionEnd

Section "Uninstall"
  Call un.CloseRunningShell
  Delete "$INSTDIR\quenlix.exe"
  Delete "$INSTDIR\WebView2Loader.dll"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"  ; only when nothing else is left in it
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"

  ; The scheme only while it is still this installation's.
  ReadRegStr $0 HKCU "${CLASSES_KEY}\shell\open\command" ""
  ${If} $0 == '"$INSTDIR\quenlix.exe" "%1"'
    DeleteRegKey HKCU "${CLASSES_KEY}"
  ${EndIf}
  DeleteRegKey HKCU "${UNINSTALL_KEY}"

  ${If} $RemoveData == ${BST_CHECKED}
    RMDir /r "$LOCALAPPDATA\${IDENTIFIER}"
  ${EndIf}
SectionEnd
