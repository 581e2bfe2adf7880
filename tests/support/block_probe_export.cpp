// MorvaneBlockProbe's second export: the table of its own block layer.
#include "host/plugin_entry.h"
#include "tests/support/block_probe.h"
#include "tests/support/refused_new.h"

namespace {

// The entries are matched to BlockProbe's fields by position alone. Swapping two of the same
// signature, such as BlocksLiveCount and BlocksLiveBytes, would still compile.
const testing_support::BlockProbe kProbe = {
    GetHandleSize,
    MemError,
    BlocksIsLive,
    BlocksIsLocked,
    BlocksSetRelocating,
    BlocksRelocations,
    BlocksFailNthAllocation,
    BlocksFailAllocationsFrom,
    BlocksClearFailures,
    BlocksAllocationCalls,
    BlocksSetZoneLimit,
    BlocksLiveCount,
    BlocksLiveBytes,
    BlocksLockedCount,
    BlocksFaults,
    BlocksFaultReport,
    BlocksClearFaults,
    testing_support::RefuseNew,
    testing_support::NewCalls,
};

}  // namespace

// FindBlockProbe looks this function up by the text in kBlockProbeExport, so both names must
// change together.
TORV_PLUGIN_EXPORT const testing_support::BlockProbe *TORVBlockProbe() {
    return &kProbe;
}
