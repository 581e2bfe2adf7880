// Our own declarations of the small part of the Windows API that the plug-ins
// and the host emulator use, for systems without <windows.h>.  The names,
// argument orders and constant values are the documented ones, so that the
// engine source compiles unchanged against either; the implementation lives in
// the platform library (libtorvplatform), which plays the part of GDI32, USER32
// and KERNEL32 on these systems.  Nothing here is complete beyond that need.
#pragma once

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define TORV_PLATFORM_API __attribute__((visibility("default")))
#else
#define TORV_PLATFORM_API
#endif

#define WINAPI
#define CALLBACK

#ifdef __cplusplus
extern "C" {
#endif

/* Scalar types, with the widths that Windows gives them. */
typedef int BOOL;
typedef unsigned char BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef unsigned int UINT;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef int16_t SHORT;
typedef DWORD COLORREF;
typedef const char *LPCSTR;
typedef void *LPVOID;
typedef void *HANDLE;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

/* Handles: distinct pointer types, as with STRICT, so that mixing them up is a
   compile error; HGDIOBJ accepts any GDI object. */
typedef struct StandInDeviceContext *HDC;
typedef struct StandInBitmap *HBITMAP;
typedef struct StandInWindow *HWND;
typedef struct StandInModule *HINSTANCE;
typedef struct StandInMenu *HMENU;
typedef void *HGDIOBJ;

/* Colours: 0x00BBGGRR. */
#define RGB(r, g, b) \
    ((COLORREF)(((BYTE)(r)) | ((WORD)((BYTE)(g)) << 8) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(c) ((BYTE)((c)&0xFF))
#define GetGValue(c) ((BYTE)(((c) >> 8) & 0xFF))
#define GetBValue(c) ((BYTE)(((c) >> 16) & 0xFF))
#define CLR_INVALID 0xFFFFFFFFu

typedef struct tagPOINT {
    LONG x;
    LONG y;
} POINT;

/* Device-independent bitmaps. */
typedef struct tagRGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
} RGBQUAD;

typedef struct tagBITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight; /* negative: rows stored top-down */
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
} BITMAPINFOHEADER;

typedef struct tagBITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1]; /* the colour table follows the header */
} BITMAPINFO;

#define BI_RGB 0
#define DIB_RGB_COLORS 0

/* Raster operations: the ternary codes of the four that the engine uses. */
#define SRCCOPY 0x00CC0020u    /* D = S */
#define NOTSRCCOPY 0x00330008u /* D = ~S */
#define SRCAND 0x008800C6u     /* D = S & D */
#define SRCPAINT 0x00EE0086u   /* D = S | D */

/* Windows and messages. */
typedef LRESULT(CALLBACK *WNDPROC)(HWND, UINT, WPARAM, LPARAM);

typedef struct tagMSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
} MSG;

typedef struct tagWNDCLASSA {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
} WNDCLASSA;

typedef WORD ATOM;

#define HWND_MESSAGE ((HWND)(intptr_t)-3)

#define PM_NOREMOVE 0x0000u
#define PM_REMOVE 0x0001u

#define WM_NULL 0x0000u
#define WM_DESTROY 0x0002u
#define WM_CLOSE 0x0010u
#define WM_QUIT 0x0012u
#define WM_KEYDOWN 0x0100u
#define WM_KEYUP 0x0101u
#define WM_CHAR 0x0102u
#define WM_LBUTTONDOWN 0x0201u
#define WM_LBUTTONUP 0x0202u
#define WM_USER 0x0400u
#define WM_APP 0x8000u

/* Virtual-key codes. */
#define VK_LBUTTON 0x01
#define VK_RBUTTON 0x02
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_CAPITAL 0x14
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#define VK_NUMPAD0 0x60
#define VK_MULTIPLY 0x6A
#define VK_ADD 0x6B
#define VK_SUBTRACT 0x6D
#define VK_DECIMAL 0x6E
#define VK_DIVIDE 0x6F
#define VK_F1 0x70
#define VK_NUMLOCK 0x90
#define VK_LSHIFT 0xA0
#define VK_RSHIFT 0xA1
#define VK_LCONTROL 0xA2
#define VK_RCONTROL 0xA3
#define VK_LMENU 0xA4
#define VK_RMENU 0xA5
#define VK_OEM_1 0xBA
#define VK_OEM_PLUS 0xBB
#define VK_OEM_COMMA 0xBC
#define VK_OEM_MINUS 0xBD
#define VK_OEM_PERIOD 0xBE
#define VK_OEM_2 0xBF
#define VK_OEM_3 0xC0
#define VK_OEM_4 0xDB
#define VK_OEM_5 0xDC
#define VK_OEM_6 0xDD
#define VK_OEM_7 0xDE

/* GDI */
TORV_PLATFORM_API HBITMAP WINAPI CreateDIBSection(HDC dc, const BITMAPINFO *info, UINT usage,
                                                  void **bits, HANDLE section, DWORD offset);
TORV_PLATFORM_API HBITMAP WINAPI CreateBitmap(int width, int height, UINT planes, UINT bitCount,
                                              const void *bits);
TORV_PLATFORM_API HDC WINAPI CreateCompatibleDC(HDC dc);
TORV_PLATFORM_API BOOL WINAPI DeleteDC(HDC dc);
TORV_PLATFORM_API HGDIOBJ WINAPI SelectObject(HDC dc, HGDIOBJ object);
TORV_PLATFORM_API BOOL WINAPI DeleteObject(HGDIOBJ object);
TORV_PLATFORM_API BOOL WINAPI BitBlt(HDC dest, int x, int y, int width, int height, HDC source,
                                     int sourceX, int sourceY, DWORD rop);
TORV_PLATFORM_API COLORREF WINAPI GetPixel(HDC dc, int x, int y);
TORV_PLATFORM_API COLORREF WINAPI SetBkColor(HDC dc, COLORREF colour);
TORV_PLATFORM_API COLORREF WINAPI SetTextColor(HDC dc, COLORREF colour);
TORV_PLATFORM_API BOOL WINAPI MoveToEx(HDC dc, int x, int y, POINT *previous);
TORV_PLATFORM_API BOOL WINAPI LineTo(HDC dc, int x, int y);
TORV_PLATFORM_API BOOL WINAPI GdiFlush(void);

/* USER */
TORV_PLATFORM_API ATOM WINAPI RegisterClassA(const WNDCLASSA *windowClass);
TORV_PLATFORM_API HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName,
                                              DWORD style, int x, int y, int width, int height,
                                              HWND parent, HMENU menu, HINSTANCE instance,
                                              LPVOID parameter);
TORV_PLATFORM_API BOOL WINAPI DestroyWindow(HWND window);
TORV_PLATFORM_API LRESULT WINAPI DefWindowProcA(HWND window, UINT message, WPARAM wParam,
                                                LPARAM lParam);
TORV_PLATFORM_API BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
TORV_PLATFORM_API BOOL WINAPI PeekMessageA(MSG *message, HWND window, UINT filterMin,
                                           UINT filterMax, UINT removeFlags);
TORV_PLATFORM_API void WINAPI PostQuitMessage(int exitCode);
TORV_PLATFORM_API BOOL WINAPI TranslateMessage(const MSG *message);
TORV_PLATFORM_API LRESULT WINAPI DispatchMessageA(const MSG *message);
TORV_PLATFORM_API BOOL WINAPI GetKeyboardState(BYTE *keyStates);
TORV_PLATFORM_API BOOL WINAPI SetKeyboardState(BYTE *keyStates);
TORV_PLATFORM_API SHORT WINAPI GetAsyncKeyState(int virtualKey);

/* KERNEL */
TORV_PLATFORM_API DWORD WINAPI GetTickCount(void);
TORV_PLATFORM_API void WINAPI OutputDebugStringA(LPCSTR text);

#ifdef __cplusplus
}
#endif
