// Controls of the platform stand-in that only a test host uses: the keyboard,
// mouse and clock that a real system would take from its devices, the
// debugger output, injected refusals and a count of live objects.  Plug-ins
// never include this header.
#pragma once

#include "platform/win32_stand_in.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Input.  GetKeyboardState reports the thread's key table (SetKeyboardState
   writes it); GetAsyncKeyState reports this separate, physical state. */
TORV_PLATFORM_API void StandInSetAsyncKeyDown(int virtualKey, BOOL down);
TORV_PLATFORM_API void StandInResetInput(void);

/* Clock.  By default GetTickCount follows a monotonic system clock.  With the
   manual clock it answers the set value and then adds the step, so that a
   loop polling it advances deterministically. */
TORV_PLATFORM_API void StandInUseManualClock(DWORD start, DWORD stepPerRead);
TORV_PLATFORM_API void StandInAdvanceClock(DWORD milliseconds);
TORV_PLATFORM_API void StandInUseSystemClock(void);

/* Debugger output: everything written with OutputDebugStringA since the last
   clear, concatenated.  The pointer stays valid until the next write or clear. */
TORV_PLATFORM_API const char *StandInDebugOutput(void);
TORV_PLATFORM_API void StandInClearDebugOutput(void);

/* Injected refusals.  The call of the given kind that is `nth` from now
   (1 = the next one) fails; with `repeat` every later one fails as well.
   nth 0 clears the injection. */
typedef enum StandInCall {
    StandInCall_CreateDIBSection = 0,
    StandInCall_CreateBitmap = 1,
    StandInCall_CreateCompatibleDC = 2,
    StandInCall_Count = 3
} StandInCall;
TORV_PLATFORM_API void StandInInjectFailure(StandInCall call, int nth, BOOL repeat);
TORV_PLATFORM_API void StandInClearFailures(void);

/* Live GDI objects (bitmaps and device contexts), for leak checks. */
TORV_PLATFORM_API int StandInLiveBitmaps(void);
TORV_PLATFORM_API int StandInLiveDeviceContexts(void);

/* Messages posted but not yet taken, for the thread that asks. */
TORV_PLATFORM_API int StandInPendingMessages(void);

#ifdef __cplusplus
}
#endif
