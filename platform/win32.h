// The one include through which engine, plug-in and emulator code reach the
// Windows API.  On Windows it is the real <windows.h>; elsewhere it is the
// project's own stand-in, which declares the same names with the behaviour
// that the plug-ins rely on, so that one engine source serves both platforms.
#pragma once

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include "platform/win32_stand_in.h"
#endif
