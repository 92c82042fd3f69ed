; The floating timer's installer: for the user alone, with no admin prompt, into
; %LOCALAPPDATA%\Programs\Floating Timer, with a Start-menu shortcut and an uninstaller that
; Windows' "Installed apps" lists. Korean pages; silent with /S, the uninstaller too.
;   makensis -INPUTCHARSET UTF8 -DVERSION=0.1.0 -DVERSION_QUAD=0.1.0.0 -DEXE=floating-timer.exe
;            -DICON=floating-timer.ico -DOUT=floating-timer-setup.exe "-DCOPYRIGHT_KO=..."
;            "-DCOMPANY_KO=..." [-DSIGN=command] installer.nsi
; windows/windows.cmake runs it as the "installer" target. With SIGN, the uninstaller and the
; installer are signed as makensis writes them ("%1" is the file).
;
; A running timer holds its .exe, so both end it first: they ask it on its named pipe (the
; name that src/platform/windows/instance.cpp gives it) and wait for its process to end. When
; it cannot be ended, or a file cannot be replaced or removed, the run stops with a message and
; an exit status of 2, and records nothing it did not do.

Unicode true
; The 64-bit stub: the program is 64-bit, and a 64-bit system need not have 32-bit support.
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "MUI2.nsh"

!define NAME "플로팅 타이머"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\FloatingTimer"
!define EXE_NAME "floating-timer.exe"

!ifdef SIGN
    !finalize '${SIGN}'
    !uninstfinalize '${SIGN}'
!endif

Name "${NAME}"
OutFile "${OUT}"
InstallDir "$LOCALAPPDATA\Programs\Floating Timer"
BrandingText "${NAME} ${VERSION}"
ShowInstDetails nevershow
ShowUninstDetails nevershow

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\${EXE_NAME}"
!define MUI_FINISHPAGE_RUN_TEXT "${NAME} 시작"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
; Korean alone: the program speaks nothing else, whatever the language of Windows.
!insertmacro MUI_LANGUAGE "Korean"

; Korean, as the pages. (One block only: NSIS writes a second language's strings where Windows
; does not read them.)
VIProductVersion "${VERSION_QUAD}"
VIAddVersionKey /LANG=${LANG_KOREAN} "ProductName" "${NAME}"
VIAddVersionKey /LANG=${LANG_KOREAN} "FileDescription" "${NAME} 설치"
VIAddVersionKey /LANG=${LANG_KOREAN} "CompanyName" "${COMPANY_KO}"
VIAddVersionKey /LANG=${LANG_KOREAN} "LegalCopyright" "${COPYRIGHT_KO}"
VIAddVersionKey /LANG=${LANG_KOREAN} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_KOREAN} "ProductVersion" "${VERSION}"

; Stops the run: the message (also in a silent run, where it goes nowhere a user sees, but the
; exit status says it), then the end, before anything more is written.
!macro STOP TEXT
    IfSilent +2
    MessageBox MB_OK|MB_ICONSTOP "${TEXT}"
    SetErrorLevel 2
    Quit
!macroend

; Ends this user's running timer in this Windows session, if one runs; interactive runs ask
; first. Leaves in $TimerState "none" (no timer answers there), "ended", "declined" or "stuck".
!macro END_TIMER PREFIX
Function ${PREFIX}EndTimer
    Push $0
    Push $1
    Push $2
    Push $3
    Push $4
    Push $5
    Push $6
    Push $7
    Push $8
    StrCpy $TimerState "none"
    ; The pipe's name: the user's security identifier and the session's number.
    System::Call 'kernel32::GetCurrentProcess() p .r0'
    System::Call 'advapi32::OpenProcessToken(p r0, i 8, *p .r0) i .r1'  ; TOKEN_QUERY
    ${If} $1 == 0
        Goto done
    ${EndIf}
    System::Alloc 1024
    Pop $2
    System::Call 'advapi32::GetTokenInformation(p r0, i 1, p r2, i 1024, *i .r3) i .r1'
    System::Call 'kernel32::CloseHandle(p r0)'
    ${If} $1 != 0
        System::Call '*$2(p .r3)'
        System::Call 'advapi32::ConvertSidToStringSidW(p r3, *p .r4) i .r1'
    ${EndIf}
    System::Free $2
    ${If} $1 == 0
        Goto done
    ${EndIf}
    System::Call '*$4(&w256 .r3)'
    System::Call 'kernel32::LocalFree(p r4)'
    System::Call 'kernel32::GetCurrentProcessId() i .r0'
    System::Call 'kernel32::ProcessIdToSessionId(i r0, *i .r1)'
    StrCpy $3 "\\.\pipe\floating-timer-$3-$1"

    ; GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, FILE_FLAG_OVERLAPPED; a busy pipe is waited
    ; for.
    StrCpy $2 0
    ${Do}
        System::Call 'kernel32::CreateFileW(w r3, i 0xC0000000, i 0, p 0, i 3, i 0x40000000, p 0) p .r0 ?e'
        Pop $1
        ${If} $0 != -1
            ${ExitDo}
        ${EndIf}
        ; No timer listens (ERROR_FILE_NOT_FOUND), or a pipe of that name that this user cannot
        ; open: the files in use, if any, tell.
        ${If} $1 != 231  ; ERROR_PIPE_BUSY
        ${OrIf} $2 >= 5
            Goto done
        ${EndIf}
        System::Call 'kernel32::WaitNamedPipeW(w r3, i 2000)'
        IntOp $2 $2 + 1
    ${Loop}

    IfSilent ask
    MessageBox MB_YESNO|MB_ICONQUESTION "${NAME}가 실행 중입니다.$\r$\n$\r$\n계속하면 타이머와 진행 중인 카운트다운이 끝납니다. 타이머를 끝내고 계속할까요?" IDYES ask
    System::Call 'kernel32::CloseHandle(p r0)'
    StrCpy $TimerState "declined"
    Goto done
ask:
    ; The timer's process, to wait for once it has answered: its files are free only then.
    StrCpy $4 0
    System::Call 'kernel32::GetNamedPipeServerProcessId(p r0, *i .r1) i .r2'
    ${If} $2 != 0
        System::Call 'kernel32::OpenProcess(i 0x00100000, i 0, i r1) p .r4'  ; SYNCHRONIZE
    ${EndIf}
    ; Overlapped, so that a timer that hangs cannot hold the installer: a write and a read
    ; each wait a limited time. The buffers of one that timed out are left to the installer's
    ; end, which comes next: the closed pipe may still be writing into them.
    StrCpy $TimerState "stuck"
    System::Call 'kernel32::CreateEventW(p 0, i 1, i 0, p 0) p .r5'
    System::Call '*(p 0, p 0, i 0, i 0, p r5) p .r6'
    StrCpy $1 "quit$\n"
    System::Call '*(&m8 r1) p .r7'
    System::Call 'kernel32::WriteFile(p r0, p r7, i 5, p 0, p r6) i .r3 ?e'
    Pop $1
    ${If} $3 != 0
    ${OrIf} $1 == 997  ; ERROR_IO_PENDING
        System::Call 'kernel32::WaitForSingleObject(p r5, i 5000) i .r1'
        ${If} $1 == 0
            System::Call 'kernel32::GetOverlappedResult(p r0, p r6, *i .r2, i 0) i .r3'
            ${If} $3 != 0
            ${AndIf} $2 == 5
                StrCpy $TimerState "asked"
            ${EndIf}
        ${EndIf}
    ${EndIf}
    ${If} $TimerState == "asked"
        StrCpy $TimerState "stuck"
        ; Up to 15 s for the answer.
        StrCpy $8 0
        ${Do}
            System::Call 'kernel32::PeekNamedPipe(p r0, p 0, i 0, p 0, *i .r1, p 0) i .r3'
            ${If} $3 == 0  ; closed without an answer
                ${ExitDo}
            ${EndIf}
            ${If} $1 >= 6
                System::Call 'kernel32::ResetEvent(p r5)'
                System::Call 'kernel32::ReadFile(p r0, p r7, i 6, p 0, p r6) i .r3 ?e'
                Pop $1
                ${If} $3 != 0
                ${OrIf} $1 == 997
                    System::Call 'kernel32::WaitForSingleObject(p r5, i 2000) i .r1'
                    ${If} $1 == 0
                        System::Call 'kernel32::GetOverlappedResult(p r0, p r6, *i .r2, i 0) i .r3'
                        ; The answer's bytes as they are.
                        System::Call '*$7(&m6 .r1)'
                        ${If} $3 != 0
                        ${AndIf} $2 == 6
                        ${AndIf} $1 == "ended$\n"
                            StrCpy $TimerState "ended"
                        ${EndIf}
                    ${EndIf}
                ${EndIf}
                ${ExitDo}
            ${EndIf}
            ${If} $8 >= 150
                ${ExitDo}
            ${EndIf}
            Sleep 100
            IntOp $8 $8 + 1
        ${Loop}
    ${EndIf}
    ${If} $TimerState == "ended"
        System::Free $6
        System::Free $7
    ${EndIf}
    System::Call 'kernel32::CloseHandle(p r0)'
    System::Call 'kernel32::CloseHandle(p r5)'
    ${If} $4 != 0
        ${If} $TimerState == "ended"
            System::Call 'kernel32::WaitForSingleObject(p r4, i 10000) i .r1'
            ${If} $1 != 0  ; WAIT_OBJECT_0
                StrCpy $TimerState "stuck"
            ${EndIf}
        ${EndIf}
        System::Call 'kernel32::CloseHandle(p r4)'
    ${EndIf}
done:
    Pop $8
    Pop $7
    Pop $6
    Pop $5
    Pop $4
    Pop $3
    Pop $2
    Pop $1
    Pop $0
FunctionEnd
!macroend

Var TimerState
!insertmacro END_TIMER ""
!insertmacro END_TIMER "un."

; Ends the timer or stops the run.
!macro END_TIMER_OR_STOP PREFIX
    Call ${PREFIX}EndTimer
    ${If} $TimerState == "declined"
        SetErrorLevel 1
        Quit
    ${EndIf}
    ${If} $TimerState == "stuck"
        !insertmacro STOP "실행 중인 ${NAME}를 끝내지 못했습니다.$\r$\n타이머를 직접 끝낸 뒤 다시 시도해 주세요."
    ${EndIf}
!macroend

; Removes a file, waiting a little for a process that is ending to let go of it; stops the run
; when it stays, taking away a new copy of the program that was to replace it.
!macro DELETE_OR_STOP FILE
    StrCpy $0 0
    ${Do}
        ClearErrors
        Delete "${FILE}"
        ${IfNot} ${Errors}
            ${ExitDo}
        ${EndIf}
        ${If} $0 >= 20
            Delete "$INSTDIR\${EXE_NAME}.new"
            !insertmacro STOP "파일을 지우지 못했습니다:$\r$\n${FILE}$\r$\n$\r$\n이 파일을 쓰는 프로그램을 끝낸 뒤 다시 시도해 주세요."
        ${EndIf}
        Sleep 250
        IntOp $0 $0 + 1
    ${Loop}
!macroend

Function .onInit
    ; The Start menu and the Uninstall key of this user, not of every user.
    SetShellVarContext current
FunctionEnd

Function un.onInit
    SetShellVarContext current
FunctionEnd

Section
    !insertmacro END_TIMER_OR_STOP ""
    SetOutPath "$INSTDIR"
    ; Beside the old program first, so that a file that cannot be replaced leaves the old one
    ; whole and the Apps entry as it was.
    ClearErrors
    File "/oname=${EXE_NAME}.new" "${EXE}"
    ${If} ${Errors}
        Delete "$INSTDIR\${EXE_NAME}.new"
        !insertmacro STOP "파일을 쓰지 못했습니다:$\r$\n$INSTDIR\${EXE_NAME}$\r$\n$\r$\n설치를 멈췄습니다."
    ${EndIf}
    !insertmacro DELETE_OR_STOP "$INSTDIR\${EXE_NAME}"
    ClearErrors
    Rename "$INSTDIR\${EXE_NAME}.new" "$INSTDIR\${EXE_NAME}"
    ${If} ${Errors}
        !insertmacro STOP "파일을 바꾸지 못했습니다:$\r$\n$INSTDIR\${EXE_NAME}$\r$\n$\r$\n설치를 멈췄습니다."
    ${EndIf}
    ClearErrors
    WriteUninstaller "$INSTDIR\uninstall.exe"
    ${If} ${Errors}
        !insertmacro STOP "파일을 쓰지 못했습니다:$\r$\n$INSTDIR\uninstall.exe$\r$\n$\r$\n설치를 멈췄습니다."
    ${EndIf}
    CreateShortCut "$SMPROGRAMS\${NAME}.lnk" "$INSTDIR\${EXE_NAME}" "" "$INSTDIR\${EXE_NAME}" 0

    ; Only now, with the files in place, the version that they are. The same key as every
    ; earlier version: an upgrade keeps one entry.
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${NAME}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${COMPANY_KO}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE_NAME},0"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
    ; In KiB, as the list of installed programs reads it.
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "Uninstall"
    !insertmacro END_TIMER_OR_STOP "un."
    ; The program first: while it stays, everything else does too, and the Apps entry can
    ; uninstall again.
    !insertmacro DELETE_OR_STOP "$INSTDIR\${EXE_NAME}"
    Delete "$INSTDIR\${EXE_NAME}.new"
    Delete "$SMPROGRAMS\${NAME}.lnk"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    ; The per-user programs folder, which this installer may have been the first to make:
    ; removed only while it is empty.
    RMDir "$LOCALAPPDATA\Programs"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
