#include "html/morvane_records.h"

#include <cstddef>

#include "html/global_functions.h"
#include "html/history_class.h"
#include "html/html_viewer.h"
#include "html/page_request.h"

namespace morvane {
namespace {

constexpr int32_t kRecordVersion = host::kInterfaceVersion;

// Property flag bits.  Their meaning is the host's; bit 0 goes on the
// Appearance properties with a setter function, bit 1 on the getter-only
// properties of the viewer and on four of PageRequestZQT's.
constexpr int32_t kFlagBit0 = 1;
constexpr int32_t kFlagBit1 = 2;

template <typename Function>
void *FunctionAddress(Function *function) {
    return reinterpret_cast<void *>(function);
}

// With 32-bit handles the instance data has exactly the sizes and offsets
// that the host was told of; elsewhere handles are wider and every param is
// taken from the real layout.
constexpr bool kHandlesAre32Bit = sizeof(void *) == 4;
static_assert(!kHandlesAre32Bit || sizeof(HistoryData) == 4);
static_assert(!kHandlesAre32Bit || sizeof(PageRequestData) == 20);
static_assert(!kHandlesAre32Bit || offsetof(PageRequestData, rootURL) == 0);
static_assert(!kHandlesAre32Bit || offsetof(PageRequestData, linkURL) == 4);
static_assert(!kHandlesAre32Bit || offsetof(PageRequestData, file) == 8);
static_assert(!kHandlesAre32Bit || offsetof(PageRequestData, urlSourceType) == 12);
static_assert(!kHandlesAre32Bit || offsetof(PageRequestData, displayFile) == 16);
static_assert(sizeof(ViewerData) == 44);
static_assert(offsetof(ViewerData, scrollbarH) == 0);
static_assert(offsetof(ViewerData, scrollbarV) == 4);
static_assert(offsetof(ViewerData, drawBorder) == 8);
static_assert(offsetof(ViewerData, growboxCutOut) == 9);
static_assert(offsetof(ViewerData, callNewURL) == 10);
static_assert(offsetof(ViewerData, callWasURLVisited) == 11);
static_assert(offsetof(ViewerData, callURLtoFile) == 12);

// --- PageRequestZQT ------------------------------------------------------------

PropertyDefinition pageRequestProperties[] = {
    // category, name, type, flags, getter, setter, param, reserved, enumCount, enumValues
    {nullptr, "RootURL", "String", kFlagBit1, TORV_DIRECT, nullptr,  // read-only string
     static_cast<int32_t>(offsetof(PageRequestData, rootURL)), 0, 0, nullptr},
    {nullptr, "LinkURL", "String", kFlagBit1, TORV_DIRECT, nullptr,  // read-only string
     static_cast<int32_t>(offsetof(PageRequestData, linkURL)), 0, 0, nullptr},
    {nullptr, "File", "Folderitem", kFlagBit1, TORV_DIRECT, TORV_DIRECT,  // host-kept folder item
     static_cast<int32_t>(offsetof(PageRequestData, file)), 0, 0, nullptr},
    {nullptr, "URLSourceType", "Integer", kFlagBit1, TORV_DIRECT, nullptr,  // read-only code
     static_cast<int32_t>(offsetof(PageRequestData, urlSourceType)), 0, 0, nullptr},
    {nullptr, "DisplayFile", "boolean", 0, TORV_DIRECT, TORV_DIRECT,  // host-kept byte
     static_cast<int32_t>(offsetof(PageRequestData, displayFile)), 0, 0, nullptr},
};

MethodDefinition pageRequestMethods[] = {
    {FunctionAddress(&page_request_zqt::Release), nullptr, "Close"},  // gives references back
};

// --- HistoryZQT ----------------------------------------------------------------

MethodDefinition historyMethods[] = {
    // function, reserved, declaration
    {FunctionAddress(&history_zqt::AddToHistory), nullptr,  // append, dropping entries ahead
     "AddToHistory(url as string,title as string)"},
    {FunctionAddress(&history_zqt::InHistory), nullptr,  // exact address match anywhere
     "InHistory(url as string) as boolean"},
    {FunctionAddress(&history_zqt::CanGoBack), nullptr, "CanGoBack as boolean"},  // older entry?
    {FunctionAddress(&history_zqt::GoBack), nullptr, "GoBack as string"},         // step to older
    {FunctionAddress(&history_zqt::CanGoForward), nullptr,                        // newer entry?
     "CanGoForward as boolean"},
    {FunctionAddress(&history_zqt::GoForward), nullptr, "GoForward as string"},   // step to newer
    {FunctionAddress(&history_zqt::CanGoHome), nullptr, "CanGoHome as boolean"},  // not oldest?
    {FunctionAddress(&history_zqt::GoHome), nullptr, "GoHome as string"},         // step to oldest
    {FunctionAddress(&history_zqt::Release), nullptr, "Close"},  // free the whole list
};

// --- HTMLViewerZQT -------------------------------------------------------------

const char *const scrollbarSettings[] = {"On", "Off", "Auto"};  // codes 0, 1, 2

using html_viewer_zqt::NoFolderItem;
using html_viewer_zqt::NoSize;
using html_viewer_zqt::NoText;
using html_viewer_zqt::StoreFlag;
using html_viewer_zqt::StoreInteger;

PropertyDefinition viewerProperties[] = {
    // category, name, type, flags, getter, setter, param, reserved, enumCount, enumValues
    {"Appearance", "ScollbarH", "Integer", kFlagBit0, TORV_DIRECT,  // On/Off/Auto
     FunctionAddress(&StoreInteger<&ViewerData::scrollbarH>),
     static_cast<int32_t>(offsetof(ViewerData, scrollbarH)), 0, 3, scrollbarSettings},
    {"Appearance", "ScollbarV", "Integer", kFlagBit0, TORV_DIRECT,  // On/Off/Auto
     FunctionAddress(&StoreInteger<&ViewerData::scrollbarV>),
     static_cast<int32_t>(offsetof(ViewerData, scrollbarV)), 0, 3, scrollbarSettings},
    {"Appearance", "Drawborder", "Boolean", kFlagBit0, TORV_DIRECT,  // border switch
     FunctionAddress(&StoreFlag<&ViewerData::drawBorder>),
     static_cast<int32_t>(offsetof(ViewerData, drawBorder)), 0, 0, nullptr},
    {"Appearance", "GrowboxCutOut", "Boolean", kFlagBit0, TORV_DIRECT,  // grow box
     FunctionAddress(&StoreFlag<&ViewerData::growboxCutOut>),
     static_cast<int32_t>(offsetof(ViewerData, growboxCutOut)), 0, 0, nullptr},
    {"HTMLViewer", "BaseURL", "String", kFlagBit1, FunctionAddress(&NoText), nullptr, 0, 0, 0,
     nullptr},  // always empty
    {"HTMLViewer", "RootURL", "String", kFlagBit1, FunctionAddress(&NoText), nullptr, 0, 0, 0,
     nullptr},  // always empty
    {"HTMLViewer", "HTMLURL", "String", kFlagBit1, FunctionAddress(&NoText), nullptr, 0, 0, 0,
     nullptr},  // always empty
    {"HTMLViewer", "Title", "String", kFlagBit1, FunctionAddress(&NoText), nullptr, 0, 0, 0,
     nullptr},  // always empty
    {"HTMLViewer", "HTMLFile", "Folderitem", kFlagBit1, FunctionAddress(&NoFolderItem), nullptr, 0,
     0, 0, nullptr},  // always nil
    {"Appearance", "BestWidth", "Integer", kFlagBit1, FunctionAddress(&NoSize), nullptr, 0, 0, 0,
     nullptr},  // always 0
    {"Appearance", "BestHeight", "Integer", kFlagBit1, FunctionAddress(&NoSize), nullptr, 0, 0, 0,
     nullptr},                                                  // always 0
    {"Events", "CallWasURLVisited", "Boolean", 0, TORV_DIRECT,  // stored, never acted on
     FunctionAddress(&StoreFlag<&ViewerData::callWasURLVisited>),
     static_cast<int32_t>(offsetof(ViewerData, callWasURLVisited)), 0, 0, nullptr},
    {"Events", "CallNewURL", "Boolean", 0, TORV_DIRECT,  // stored, never acted on
     FunctionAddress(&StoreFlag<&ViewerData::callNewURL>),
     static_cast<int32_t>(offsetof(ViewerData, callNewURL)), 0, 0, nullptr},
    {"Events", "CallURLtoFile", "Boolean", 0, TORV_DIRECT,  // stored, never acted on
     FunctionAddress(&StoreFlag<&ViewerData::callURLtoFile>),
     static_cast<int32_t>(offsetof(ViewerData, callURLtoFile)), 0, 0, nullptr},
};

MethodDefinition viewerMethods[] = {
    // function, reserved, declaration; every one accepted and ignored
    {FunctionAddress(&html_viewer_zqt::ScrollTo), nullptr, "ScrollTo(x as integer,y as integer)"},
    {FunctionAddress(&html_viewer_zqt::GoToFile), nullptr,
     "GoToFile(file as folderitem,addtohistory as boolean)"},
    {FunctionAddress(&html_viewer_zqt::GoToURL), nullptr,
     "GoToURL(url as string,addtohistory as boolean)"},
    {FunctionAddress(&html_viewer_zqt::GoToAnchor), nullptr, "GoToAnchor(anchor as string)"},
    {FunctionAddress(&html_viewer_zqt::GoToString), nullptr,
     "GoToString(htmldata as string,addtohistory as boolean)"},
    {FunctionAddress(&html_viewer_zqt::DrawInto), nullptr,  // answers -1, draws nothing
     "DrawInto(g as graphics, x as integer, y as integer, width as integer, height as integer) "
     "as integer"},
};

ControlBehaviour viewerBehaviour = {{
    FunctionAddress(&html_viewer_zqt::Initialise),  // 0: scroll bars to Auto
    FunctionAddress(&html_viewer_zqt::IgnoreCall),  // 1
    FunctionAddress(&html_viewer_zqt::Paint),       // 2: design-time placeholder
    nullptr,                                        // 3
    nullptr,                                        // 4
    nullptr,                                        // 5
    FunctionAddress(&html_viewer_zqt::IgnoreCall),  // 6
    FunctionAddress(&html_viewer_zqt::IgnoreCall),  // 7
    nullptr,                                        // 8
    FunctionAddress(&html_viewer_zqt::Open),        // 9: raises Open when running
    FunctionAddress(&html_viewer_zqt::Close),       // 10: raises Close when running
    nullptr,                                        // 11
    nullptr,                                        // 12
    nullptr,                                        // 13
    nullptr,                                        // 14
    nullptr,                                        // 15
    nullptr,                                        // 16
    nullptr,                                        // 17
    FunctionAddress(&html_viewer_zqt::IgnoreCall),  // 18
    nullptr,                                        // 19
    nullptr,                                        // 20
    nullptr,                                        // 21
    nullptr,                                        // 22
    nullptr,                                        // 23
    nullptr,                                        // 24
}};

// --- Global functions ----------------------------------------------------------

MethodDefinition globalFunctionRecords[] = {
    // function, reserved, declaration
    {FunctionAddress(&global_functions::HTMLAvailable), nullptr,  // false
     "HTMLAvailableZQT as Boolean"},
    {FunctionAddress(&global_functions::HTMLVersion), nullptr, "HTMLVersionZQT as Integer"},  // 0
    {FunctionAddress(&global_functions::HTMLUtilCreateFullURL), nullptr,  // no string
     "HTMLUtilCreateFullURLZQT(root as string,link as string) as string"},
    {FunctionAddress(&global_functions::HTMLUtilFileFromURL), nullptr,  // nil
     "HTMLUtilFileFromURLZQT(root as string,link as string) as folderitem"},
    {FunctionAddress(&global_functions::HTMLUtilURLFromFile), nullptr,  // no string
     "HTMLUtilURLFromFileZQT(file as folderitem) as string"},
};

template <typename Record, std::size_t count>
constexpr int32_t CountOf(Record (&)[count]) {
    return static_cast<int32_t>(count);
}

}  // namespace

EventDefinition viewerEventRecords[kViewerEventCount] = {
    // declaration, eventId (written by the host)
    {"Open", 0},                                                               // raised
    {"Close", 0},                                                              // raised
    {"WasURLVisited(URL as string) as boolean", 0},                            // never raised
    {"NewURL(url as string,targetframe as string,addhistory as boolean)", 0},  // never raised
    {"URLtoFile(request as PageRequestZQT)", 0},                               // never raised
    {"GotFocus", 0},                                                           // never raised
    {"LostFocus", 0},                                                          // never raised
};

ClassDefinition pageRequestClassRecord = {
    kRecordVersion,                                 // version
    "PageRequestZQT",                               // name
    0,                                              // reserved
    static_cast<int32_t>(sizeof(PageRequestData)),  // dataSize
    0,                                              // dataOffset, the host's
    nullptr,                                        // constructor: data starts cleared
    FunctionAddress(&page_request_zqt::Release),    // destructor, also Close
    pageRequestProperties,
    CountOf(pageRequestProperties),  // five properties
    pageRequestMethods,
    CountOf(pageRequestMethods),  // Close
    {},                           // reserved
};

ClassDefinition historyClassRecord = {
    kRecordVersion,                              // version
    "HistoryZQT",                                // name
    0,                                           // reserved
    static_cast<int32_t>(sizeof(HistoryData)),   // dataSize: one handle
    0,                                           // dataOffset, the host's
    FunctionAddress(&history_zqt::Constructor),  // constructor: an empty list
    FunctionAddress(&history_zqt::Release),      // destructor, also Close
    nullptr,
    0,  // no properties
    historyMethods,
    CountOf(historyMethods),  // nine methods
    {},                       // reserved
};

ControlDefinition viewerControlRecord = {
    kRecordVersion,                            // version
    "HTMLViewerZQT",                           // name
    static_cast<int32_t>(sizeof(ViewerData)),  // dataSize
    59,                                        // flags: bits 0, 1, 3, 4 and 5
    20004,
    20005,  // tool palette pictures
    200,
    200,  // default width and height
    viewerProperties,
    CountOf(viewerProperties),  // fourteen properties
    viewerMethods,
    CountOf(viewerMethods),  // six methods
    viewerEventRecords,
    CountOf(viewerEventRecords),  // seven events
    &viewerBehaviour,             // handlers
    0,                            // dataOffset, the host's
    {},                           // reserved
};

host::PluginRecords MorvaneRecords() {
    static ClassDefinition *const classes[] = {&pageRequestClassRecord, &historyClassRecord};
    static ControlDefinition *const controls[] = {&viewerControlRecord};
    return host::PluginRecords{classes, controls, globalFunctionRecords};
}

}  // namespace morvane
