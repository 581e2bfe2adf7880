/* Relocatable memory blocks in the manner of the Toolbox Memory Manager.

   The history list of the HTML plug-in lives in relocatable blocks.  The
   runtime that the original host environment provided them from (QuickTime's
   Memory Manager, bound through its client layer) is replaced by this layer:
   the plug-in links it directly, nothing is located or bound at run time, and
   no other runtime is involved.  The behaviour kept is the one the history
   relies on:

   - a Handle is the address of a master pointer, which holds the block's
     current address; the master pointer never moves, the block may;
   - any call that allocates (NewHandle, NewHandleClear, PtrToHand) may move
     every unlocked block, so an address taken from *handle stays valid only
     between HLock and HUnlock, or until the next allocating call;
   - failures are answered, never thrown: a nil handle or a 16-bit result code,
     and MemError() tells the code of the last call.  No routine lets an
     exception out, whatever the C++ allocator refuses: what cannot be done
     for want of memory answers memFullErr (or nil, 0), with nothing made.

   On Linux this is a shared library so that a test host and the plug-in it
   loads see one set of blocks; that is also why the checking controls below
   exist.  With relocation checking on, every allocating call moves every
   unlocked block to fresh memory and frees (after scribbling over) its old
   place, so that code which keeps a block's address across an allocation
   without HLock reads freed memory, which AddressSanitizer reports.

   Like the Toolbox, this layer is meant for one thread; its bookkeeping is
   guarded anyway so that the ledger stays consistent if a host misbehaves. */
#pragma once

#include <stdint.h>

#if defined(__GNUC__) && !defined(_WIN32)
#define TORV_BLOCKS_API __attribute__((visibility("default")))
#else
#define TORV_BLOCKS_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef char *Ptr;    /* a block's current address */
typedef Ptr *Handle;  /* the address of the block's master pointer */
typedef int32_t Size; /* byte counts, signed as in the Toolbox */
typedef int16_t OSErr;

enum {
    noErr = 0,
    paramErr = -50,      /* an argument that no block operation accepts */
    memFullErr = -108,   /* not enough room in the zone */
    nilHandleErr = -109, /* a nil handle (or a nil master pointer) */
    memWZErr = -111      /* not a live block: never made, or already disposed */
};

/* --- The Memory Manager routines -------------------------------------------- */

/* A new block of byteCount bytes (contents undefined), or nil with memFullErr
   (no room) or paramErr (negative size). */
TORV_BLOCKS_API Handle NewHandle(Size byteCount);
/* The same with every byte zero. */
TORV_BLOCKS_API Handle NewHandleClear(Size byteCount);
/* Keeps the block in place until HUnlock.  Locks do not nest, as in the
   Toolbox: one HUnlock undoes any number of HLock calls. */
TORV_BLOCKS_API void HLock(Handle h);
TORV_BLOCKS_API void HUnlock(Handle h);
/* Frees the block, locked or not.  A nil handle is ignored (nilHandleErr); a
   handle that is not a live block is reported to the block ledger (memWZErr)
   and otherwise ignored, so a double dispose never frees anything twice. */
TORV_BLOCKS_API void DisposeHandle(Handle h);
/* Copies byteCount bytes; the ranges may overlap.  Allocates nothing, so it
   moves no block.  A count of 0 or less copies nothing. */
TORV_BLOCKS_API void BlockMove(const void *srcPtr, void *destPtr, Size byteCount);
/* A new block holding a copy of size bytes from srcPtr, stored in *dstHndl.
   Answers noErr, or memFullErr / paramErr with *dstHndl set to nil and no
   block made.  srcPtr must stay valid through the call: if it lies inside a
   block, that block must be locked. */
TORV_BLOCKS_API OSErr PtrToHand(const void *srcPtr, Handle *dstHndl, Size size);
/* The block's size in bytes, or 0 (with nilHandleErr or memWZErr). */
TORV_BLOCKS_API Size GetHandleSize(Handle h);
/* The result code of the last routine above. */
TORV_BLOCKS_API OSErr MemError(void);

/* --- Checking controls, for tests ---------------------------------------------- */

/* On: every allocating call first moves every unlocked block.  Off by default. */
TORV_BLOCKS_API void BlocksSetRelocating(uint8_t on);
TORV_BLOCKS_API uint8_t BlocksRelocating(void);
/* How many times a block has been moved since the process started. */
TORV_BLOCKS_API int32_t BlocksRelocations(void);

/* The allocating call (NewHandle, NewHandleClear or PtrToHand) that is nth
   from now (1 = the next one) fails with memFullErr.  nth 0 or less clears. */
TORV_BLOCKS_API void BlocksFailNthAllocation(int32_t nth);
/* The same, and every allocating call after it fails as well. */
TORV_BLOCKS_API void BlocksFailAllocationsFrom(int32_t nth);
TORV_BLOCKS_API void BlocksClearFailures(void);
/* Allocating calls made since the process started (failed ones included). */
TORV_BLOCKS_API int32_t BlocksAllocationCalls(void);

/* Total bytes that live blocks may hold; an allocation past it fails with
   memFullErr.  Starts at 64 MiB; 0 or less restores that default. */
TORV_BLOCKS_API void BlocksSetZoneLimit(Size bytes);

/* The block ledger. */
TORV_BLOCKS_API int32_t BlocksLiveCount(void);   /* blocks made and not disposed */
TORV_BLOCKS_API int32_t BlocksLiveBytes(void);   /* their total size */
TORV_BLOCKS_API int32_t BlocksLockedCount(void); /* live blocks now locked */
TORV_BLOCKS_API uint8_t BlocksIsLive(Handle h);
TORV_BLOCKS_API uint8_t BlocksIsLocked(Handle h); /* 0 for a handle not live */
/* Faults seen since the last BlocksClearFaults: a dispose, lock or unlock of a
   handle that is not a live block, and a write past a block's end (found
   when the block is moved or disposed). */
TORV_BLOCKS_API int32_t BlocksFaults(void);
/* One line per fault, "" when there is none.  Valid until the next call of any
   routine of this layer. */
TORV_BLOCKS_API const char *BlocksFaultReport(void);
TORV_BLOCKS_API void BlocksClearFaults(void);

#ifdef __cplusplus
}
#endif
