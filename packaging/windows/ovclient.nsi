; The Windows installer of the café client: the programs under Program
; Files, the guard service ovguard (LocalSystem, started with the machine),
; the default machine settings and the staff's security password.
;
;   makensis -DFILES=<folder with the programs> -DOUTFILE=<setup.exe> ovclient.nsi
;
; Silent roll-out:  ovclient-setup.exe /S [/PASSWORD=<security password>] [/SERVER=<café server>]
; Without a password the security password stays unset: the client then
; cannot be closed and its network settings cannot be changed (fail closed)
; until staff set one. The password is never stored in the clear: ovguard.exe
; keeps only its hash, readable by SYSTEM and the administrators.

Unicode true
Target amd64-unicode

!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "nsDialogs.nsh"

!ifndef FILES
  !error "FILES (the folder with ovclient.exe, ovguard.exe, ovcover.exe, hook.dll) is not defined"
!endif
!ifndef OUTFILE
  !define OUTFILE "ovclient-setup.exe"
!endif

!define PRODUCT "Orvane client"
!define SERVICE "ovguard"
!define SETTINGS_KEY "SOFTWARE\OrvaneSoft\Orvane\2003\NetConfig"
!define UNINSTALL_KEY "SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Orvane"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Orvane"
RequestExecutionLevel admin
ShowInstDetails show

Var Password
Var Server
Var PasswordField
Var RepeatField

Page directory
Page custom PasswordPage PasswordPageLeave
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Function .onInit
  SetRegView 64
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/PASSWORD=" $Password
  ${If} ${Errors}
    StrCpy $Password ""
  ${EndIf}
  ClearErrors
  ${GetOptions} $0 "/SERVER=" $Server
  ${If} ${Errors}
    StrCpy $Server ""
  ${EndIf}
  ClearErrors
FunctionEnd

Function PasswordPage
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateLabel} 0 0 100% 36u "The security password lets café staff close the client and change its network settings. Leave both fields empty to set it later: until then the client cannot be closed at this PC."
  Pop $0
  ${NSD_CreateLabel} 0 42u 30% 12u "Password:"
  Pop $0
  ${NSD_CreatePassword} 32% 40u 60% 12u ""
  Pop $PasswordField
  ${NSD_CreateLabel} 0 60u 30% 12u "Repeat it:"
  Pop $0
  ${NSD_CreatePassword} 32% 58u 60% 12u ""
  Pop $RepeatField
  nsDialogs::Show
FunctionEnd

Function PasswordPageLeave
  ${NSD_GetText} $PasswordField $0
  ${NSD_GetText} $RepeatField $1
  ${If} $0 != $1
    MessageBox MB_ICONEXCLAMATION "The two passwords differ."
    Abort
  ${EndIf}
  StrCpy $Password $0
FunctionEnd

; The service stopped and gone, whatever it was doing. Without its failure
; actions first: one ended by force must not be started again by Windows.
!macro StopService
  nsExec::ExecToLog '"$SYSDIR\sc.exe" failure ${SERVICE} reset= 0 actions= ""'
  Pop $0
  nsExec::ExecToLog '"$SYSDIR\sc.exe" stop ${SERVICE}'
  Pop $0
  Sleep 2000
  nsExec::ExecToLog '"$SYSDIR\taskkill.exe" /F /IM ovguard.exe'
  Pop $0
!macroend

; A program that was just ended, or hook.dll while other programs still
; have it loaded, may stay in use for a while: tried again for ten seconds,
; then moved out of the program folder (a file in use may be renamed) and
; removed at the next start of Windows.
!macro DeleteInUse file
  ${For} $2 1 20
    ClearErrors
    Delete "${file}"
    ${IfNot} ${Errors}
      ${Break}
    ${EndIf}
    Sleep 500
  ${Next}
  ${If} ${FileExists} "${file}"
    GetTempFileName $3
    Delete $3
    Rename "${file}" $3
    Delete /REBOOTOK $3
    Delete /REBOOTOK "${file}"
  ${EndIf}
!macroend

Section "Install"
  SetRegView 64
  SetShellVarContext all
  ; An update: the old service lets go of its files first.
  !insertmacro StopService
  nsExec::ExecToLog '"$SYSDIR\sc.exe" delete ${SERVICE}'
  Pop $0

  SetOutPath "$INSTDIR"
  File "${FILES}\ovclient.exe"
  File "${FILES}\ovguard.exe"
  File "${FILES}\ovcover.exe"
  File "${FILES}\hook.dll"
  File /nonfatal "${FILES}\WebView2Loader.dll"
  File /nonfatal "${FILES}\*.htm"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; Default machine settings; a value already there is the café's and stays.
  ReadRegStr $0 HKLM "${SETTINGS_KEY}" "Left"
  ${If} $0 == ""
    WriteRegStr HKLM "${SETTINGS_KEY}" "Left" "-1"
  ${EndIf}
  ReadRegStr $0 HKLM "${SETTINGS_KEY}" "Port"
  ${If} $0 == ""
    WriteRegStr HKLM "${SETTINGS_KEY}" "Port" "9678"
  ${EndIf}
  ${If} $Server != ""
    WriteRegStr HKLM "${SETTINGS_KEY}" "Server" "$Server"
  ${EndIf}

  ; The password reaches ovguard.exe through its environment, never a
  ; command line other users' programs could read; it keeps only the hash.
  ${If} $Password != ""
    StrCpy $1 $Password
    System::Call 'kernel32::SetEnvironmentVariableW(w "OV_SECURITY_PASSWORD", w r1)'
    StrCpy $1 ""
    StrCpy $Password ""
    nsExec::ExecToLog '"$INSTDIR\ovguard.exe" --set-password'
    Pop $0
    System::Call 'kernel32::SetEnvironmentVariableW(w "OV_SECURITY_PASSWORD", p 0)'
    ${If} $0 != 0
      DetailPrint "The security password could not be stored: it stays unset."
      SetErrorLevel 3
    ${EndIf}
  ${EndIf}

  nsExec::ExecToLog '"$SYSDIR\sc.exe" create ${SERVICE} binPath= "\"$INSTDIR\ovguard.exe\"" start= auto obj= LocalSystem DisplayName= "Orvane guard"'
  Pop $0
  ${If} $0 != 0
    DetailPrint "The guard service could not be registered ($0)."
    SetErrorLevel 2
  ${EndIf}
  nsExec::ExecToLog '"$SYSDIR\sc.exe" description ${SERVICE} "Starts the café client in every session and keeps it running."'
  Pop $0
  ; A guard that crashes comes back: the client must never stay unguarded.
  nsExec::ExecToLog '"$SYSDIR\sc.exe" failure ${SERVICE} reset= 86400 actions= restart/1000/restart/1000/restart/5000'
  Pop $0
  nsExec::ExecToLog '"$SYSDIR\sc.exe" start ${SERVICE}'
  Pop $0

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "OrvaneSoft"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Function un.onInit
  SetRegView 64
FunctionEnd

Section "Uninstall"
  SetRegView 64
  SetShellVarContext all
  !insertmacro StopService
  nsExec::ExecToLog '"$SYSDIR\sc.exe" delete ${SERVICE}'
  Pop $0
  nsExec::ExecToLog '"$SYSDIR\taskkill.exe" /F /IM ovclient.exe'
  Pop $0
  nsExec::ExecToLog '"$SYSDIR\taskkill.exe" /F /IM ovcover.exe'
  Pop $0
  ; The password's hash and the browsers' policies the client asked for.
  nsExec::ExecToLog '"$INSTDIR\ovguard.exe" --uninstall'
  Pop $0

  !insertmacro DeleteInUse "$INSTDIR\ovclient.exe"
  !insertmacro DeleteInUse "$INSTDIR\ovguard.exe"
  !insertmacro DeleteInUse "$INSTDIR\ovcover.exe"
  !insertmacro DeleteInUse "$INSTDIR\hook.dll"
  Delete "$INSTDIR\WebView2Loader.dll"
  Delete "$INSTDIR\*.htm"
  Delete "$INSTDIR\uninstall.exe"
  RMDir /REBOOTOK "$INSTDIR"

  DeleteRegKey HKLM "SOFTWARE\OrvaneSoft\Orvane"
  DeleteRegKey /ifempty HKLM "SOFTWARE\OrvaneSoft"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  RMDir /r "$APPDATA\Orvane"
SectionEnd
