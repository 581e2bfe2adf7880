// The emulator's Windows platform control: fresh plug-in copies, and the
// plug-in's own calls of the clock, keyboard, debugger output and GDI object
// makers answered by the emulator while the test plays the devices.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "emulator/platform_control.h"
#include "emulator/plugin_library.h"
#include "tests/support/case_name.h"

namespace control = emulator::platform_control;

namespace {

using emulator::PluginLibrary;

// The cast goes through void * because GetProcAddress returns a generic function pointer. Nothing
// checks that Function matches the export's real signature, and a missing export comes back null,
// so callers test the result before calling it.
template <typename Function>
Function Export(const PluginLibrary &library, const char *name) {
    return reinterpret_cast<Function>(
        reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(library.module()), name)));
}

// The path under which the system mapped the module, which tells a load of the file itself from a
// load of a copy.
std::string ModuleFile(const PluginLibrary &library) {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(static_cast<HMODULE>(library.module()), path, sizeof path);
    return path;
}

// Any attributes count as existing, so a directory would pass too.
bool FileExists(const std::string &path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A failed load is recorded here with the loader's reason, but the null is still returned, since
// gtest's ASSERT macros work only in functions returning void. Callers must therefore assert on
// the pointer before using it.
std::unique_ptr<PluginLibrary> LoadProbe() {
    std::string error;
    auto library = PluginLibrary::LoadFreshCopy(TORV_PROBE_PLUGIN, &error);
    EXPECT_NE(library, nullptr) << error;
    return library;
}

// Loading one path twice with plain LoadLibrary gives the same module and one set of globals. The
// probe's counter shows whether the two loads here are truly apart.
TEST(PluginLibrary_WindowsOnly, EveryLoadHasFreshGlobals) {
    auto first = LoadProbe();
    auto second = LoadProbe();
    ASSERT_TRUE(first && second);
    auto firstCount = Export<int (*)()>(*first, "ProbeNextCount");
    auto secondCount = Export<int (*)()>(*second, "ProbeNextCount");
    ASSERT_TRUE(firstCount && secondCount);
    EXPECT_EQ(firstCount(), 0);
    EXPECT_EQ(firstCount(), 1);
    // Had the loads shared one module, the two calls above would have left the counter at 2.
    EXPECT_EQ(secondCount(), 0);
    EXPECT_NE(first->module(), second->module());
}

TEST(PluginLibrary_WindowsOnly, FindsTheEntry) {
    auto library = LoadProbe();
    ASSERT_TRUE(library);
    // Both sides become void * so that function pointers of different types can be compared.
    EXPECT_EQ(reinterpret_cast<void *>(library->entry()),
              reinterpret_cast<void *>(
                  GetProcAddress(static_cast<HMODULE>(library->module()), "TORVPluginMain")));
}

// The first load maps the file itself; one while it is loaded maps a copy,
// deleted when done.
TEST(PluginLibrary_WindowsOnly, CopiesOnlyWhileTheFileIsLoadedAndDeletesTheCopyWhenDone) {
    // The first library must stay alive through the second load, since that is what forces the
    // copy.
    auto first = LoadProbe();
    auto second = LoadProbe();
    ASSERT_TRUE(first && second);
    EXPECT_NE(ModuleFile(*first).find("win32_probe_plugin.dll"), std::string::npos)
        << ModuleFile(*first);
    // The path is taken while the module is loaded; after the reset there is no module left to
    // ask.
    std::string copy = ModuleFile(*second);
    ASSERT_TRUE(FileExists(copy)) << copy;
    EXPECT_EQ(copy.find("win32_probe_plugin.dll"), std::string::npos) << "loaded the original";
    second.reset();
    EXPECT_FALSE(FileExists(copy)) << copy;
}

struct LoadFailure {
    const char *name;
    std::string path;
    std::string reason;  // expected within the error
};

// Failures name the case, not its bytes.
using testing_support::PrintTo;

// The reasons are matched as substrings, so the text that follows "not a loadable plug-in: " is
// left open.
const LoadFailure kLoadFailures[] = {
    {"MissingFile", std::string(TORV_PROBE_PLUGIN) + ".absent", "no plug-in file"},
    {"NoEntry", TORV_PROBE_WITHOUT_ENTRY, "does not export TORVPluginMain"},
    {"NotADll", TORV_NOT_A_DLL, "not a loadable plug-in: "},
};

class PluginLoadFailure_WindowsOnly : public testing::TestWithParam<LoadFailure> {};

// Both halves of the failure contract are checked: the result is null, and the error string is
// filled with the reason.
TEST_P(PluginLoadFailure_WindowsOnly, SaysWhy) {
    std::string error;
    EXPECT_EQ(PluginLibrary::LoadFreshCopy(GetParam().path, &error), nullptr);
    EXPECT_NE(error.find(GetParam().reason), std::string::npos) << error;
}

// gtest requires these names to be unique and made of letters, digits and underscores, which
// limits what a new row may use as its name.
INSTANTIATE_TEST_SUITE_P(Files, PluginLoadFailure_WindowsOnly, testing::ValuesIn(kLoadFailures),
                         [](const auto &test) { return std::string(test.param.name); });

// Each test gets its own loaded probe with its calls redirected. The control's state lives outside
// the fixture, so without TearDown a played clock, a held key or a pending refusal would carry
// over into the next test.
class PlatformControl_WindowsOnly : public testing::Test {
  protected:
    // Attaching needs a loaded module, so the fatal assertion comes first. If it fails, gtest
    // skips the test body but still runs TearDown.
    void SetUp() override {
        library_ = LoadProbe();
        ASSERT_TRUE(library_);
        control::AttachToPlugin(library_->module());
    }
    // Only the control is touched here, never library_, so this also works after a failed load.
    void TearDown() override {
        control::ResetInput();
        control::UseSystemClock();
        control::ClearDebugOutput();
        control::ClearFailures();
    }
    // Looks up an export of the attached probe. A missing one is reported by name before the test
    // goes on to call the null pointer.
    template <typename Function>
    Function Probe(const char *name) {
        Function function = Export<Function>(*library_, name);
        EXPECT_NE(function, nullptr) << name;
        return function;
    }

    std::unique_ptr<PluginLibrary> library_;
};

// A read returns the current time and then adds the step. Reads give 1000 and 1005 and leave the
// clock at 1010, so advancing by 100 makes the next read 1110.
TEST_F(PlatformControl_WindowsOnly, ManualClockStepsOnEveryRead) {
    auto ticks = Probe<uint32_t (*)()>("ProbeTickCount");
    control::UseManualClock(1000, 5);
    EXPECT_EQ(ticks(), 1000u);
    EXPECT_EQ(ticks(), 1005u);
    control::AdvanceClock(100);
    EXPECT_EQ(ticks(), 1110u);
}

// Ticks are 32 bits wide: 0xFFFFFFF0 + 0x20 is 0x100000010, which keeps only 0x10.
TEST_F(PlatformControl_WindowsOnly, ManualClockWrapsAsTheSystemClockDoes) {
    auto ticks = Probe<uint32_t (*)()>("ProbeTickCount");
    control::UseManualClock(0xFFFFFFF0u, 0x20);
    EXPECT_EQ(ticks(), 0xFFFFFFF0u);
    EXPECT_EQ(ticks(), 0x10u);
}

// The system's clock itself; GetTickCount in this module is the played one.
uint32_t SystemTicks() {
    // Looking the address up in kernel32 at run time reaches the real function, where a plain call
    // would get the played one.
    auto systemTicks = reinterpret_cast<DWORD(WINAPI *)()>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetTickCount")));
    return systemTicks();
}

TEST_F(PlatformControl_WindowsOnly, SystemClockFollowsTheSystemWithTheAdvance) {
    auto ticks = Probe<uint32_t (*)()>("ProbeTickCount");
    // A manual clock is set first so that the test also proves the switch back to the system's.
    control::UseManualClock(5, 0);
    control::UseSystemClock();
    control::AdvanceClock(60000);
    // The expected time is read before the plug-in's, so the unsigned difference is a small count
    // of elapsed milliseconds, even across a wrap. A clock running behind would give a huge
    // difference and fail.
    uint32_t expected = SystemTicks() + 60000;
    uint32_t seen = ticks();
    EXPECT_LT(seen - expected, 1000u) << "seen " << seen << ", expected about " << expected;
}

// A held key is the top bit in either form: 0x80 in the table's byte, 0x8000 in the 16-bit async
// state. Setting a key in one must not show in the other.
TEST_F(PlatformControl_WindowsOnly, KeyboardTableAndAsyncKeysAreSeparate) {
    auto keyboard = Probe<int (*)(int)>("ProbeKeyboardByte");
    auto async = Probe<int (*)(int)>("ProbeAsyncKey");
    control::SetKeyboardKey(VK_LEFT, true);
    control::SetAsyncKey(VK_LBUTTON, true);
    EXPECT_EQ(keyboard(VK_LEFT), 0x80);
    EXPECT_EQ(async(VK_LEFT), 0);
    EXPECT_EQ(async(VK_LBUTTON), 0x8000);
    EXPECT_EQ(keyboard(VK_LBUTTON), 0);
    control::SetKeyboardKey(VK_LEFT, false);
    EXPECT_EQ(keyboard(VK_LEFT), 0);
    // VK_LEFT is already released, so another key is pressed to give ResetInput something to clear
    // in the table; the async VK_LBUTTON is still down from above.
    control::SetKeyboardKey(VK_SPACE, true);
    control::ResetInput();
    EXPECT_EQ(keyboard(VK_SPACE), 0);
    EXPECT_EQ(async(VK_LBUTTON), 0);
}

TEST_F(PlatformControl_WindowsOnly, KeysOutsideTheTableAreIgnored) {
    auto keyboard = Probe<int (*)(int)>("ProbeKeyboardByte");
    auto async = Probe<int (*)(int)>("ProbeAsyncKey");
    control::SetKeyboardKey(256, true);
    control::SetKeyboardKey(-1, true);
    control::SetAsyncKey(256, true);
    // The whole table is scanned because a key number cut to a byte would land on a real key: 256
    // on 0, -1 on 255.
    for (int key = 0; key < 256; ++key) ASSERT_EQ(keyboard(key), 0) << key;
    // Only the async probe can be asked about these numbers; the keyboard probe uses its argument
    // as an index into a 256-byte array.
    EXPECT_EQ(async(256), 0);
    EXPECT_EQ(async(-1), 0);
}

// Writes are joined exactly as given: the first has no newline and none is added between the two.
TEST_F(PlatformControl_WindowsOnly, DebugOutputIsCollectedUntilCleared) {
    auto write = Probe<void (*)(const char *)>("ProbeDebugOutput");
    write("srcDC is nil");
    write("g is nil\n");
    EXPECT_EQ(control::DebugOutput(),
              "srcDC is nil"
              "g is nil\n");
    control::ClearDebugOutput();
    EXPECT_EQ(control::DebugOutput(), "");
}

// SetUp attached library_ alone. With a step of 0 the clock stays at 7 however often it is read,
// so a redirected read from the other module would show up as 7.
TEST_F(PlatformControl_WindowsOnly, RedirectsOnlyTheAttachedModule) {
    auto other = LoadProbe();
    ASSERT_TRUE(other);
    auto ticks = Export<uint32_t (*)()>(*other, "ProbeTickCount");
    control::UseManualClock(7, 0);
    EXPECT_NE(ticks(), 7u);
    EXPECT_EQ(Probe<uint32_t (*)()>("ProbeTickCount")(), 7u);
}

// As on the stand-in, which plays these calls for the whole process: what a
// test reads or makes itself is played like the plug-in's.
TEST_F(PlatformControl_WindowsOnly, TheEmulatorsModuleIsPlayedToo) {
    auto ticks = Probe<uint32_t (*)()>("ProbeTickCount");
    // The host's read returns 40 and moves the clock on by 10, so the plug-in's read that follows
    // sees 50.
    control::UseManualClock(40, 10);
    EXPECT_EQ(GetTickCount(), 40u);
    EXPECT_EQ(ticks(), 50u) << "one clock for both";
    control::SetKeyboardKey(VK_UP, true);
    BYTE keys[256] = {};
    ASSERT_TRUE(GetKeyboardState(keys));
    EXPECT_EQ(keys[VK_UP], 0x80);
    int bitmapsBefore = control::LiveBitmaps();
    HBITMAP bitmap = CreateBitmap(2, 2, 1, 1, nullptr);
    EXPECT_EQ(control::LiveBitmaps(), bitmapsBefore + 1);
    DeleteObject(bitmap);
    EXPECT_EQ(control::LiveBitmaps(), bitmapsBefore);
    OutputDebugStringA("from the host");
    EXPECT_EQ(control::DebugOutput(), "from the host");
}

TEST_F(PlatformControl_WindowsOnly, ObjectsMadeThroughTheControlAreReal) {
    auto makeDib = Probe<HBITMAP (*)()>("ProbeMakeDibSection");
    auto remove = Probe<int (*)(HGDIOBJ)>("ProbeDeleteObject");
    HBITMAP bitmap = makeDib();
    ASSERT_NE(bitmap, nullptr);
    BITMAP description{};
    // GDI itself describes the handle, returning the size of a BITMAP on success. The values below
    // are those the probe asks for: 4 pixels wide, 24 bits each.
    ASSERT_EQ(GetObjectA(bitmap, sizeof description, &description), int{sizeof description});
    EXPECT_EQ(description.bmBitsPixel, 24);
    EXPECT_EQ(description.bmWidth, 4);
    EXPECT_TRUE(remove(bitmap));
}

TEST_F(PlatformControl_WindowsOnly, CountsLiveBitmapsAndDeviceContexts) {
    auto makeDib = Probe<HBITMAP (*)()>("ProbeMakeDibSection");
    auto makeBitmap = Probe<HBITMAP (*)()>("ProbeMakeBitmap");
    auto makeDC = Probe<HDC (*)()>("ProbeMakeDC");
    auto removeObject = Probe<int (*)(HGDIOBJ)>("ProbeDeleteObject");
    auto removeDC = Probe<int (*)(HDC)>("ProbeDeleteDC");
    // Counts are compared with their values at the start, so objects already alive do not matter.
    int bitmapsBefore = control::LiveBitmaps();
    int contextsBefore = control::LiveDeviceContexts();
    HBITMAP dib = makeDib();
    HBITMAP mono = makeBitmap();
    HDC dc = makeDC();
    EXPECT_EQ(control::LiveBitmaps(), bitmapsBefore + 2);
    EXPECT_EQ(control::LiveDeviceContexts(), contextsBefore + 1);
    // A brush is no bitmap, whoever deletes it.
    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    // DeleteObject takes other GDI objects besides bitmaps, so the count must depend on what is
    // deleted, not on the call alone.
    EXPECT_TRUE(removeObject(brush));
    EXPECT_EQ(control::LiveBitmaps(), bitmapsBefore + 2);
    EXPECT_TRUE(removeObject(dib));
    EXPECT_TRUE(removeObject(mono));
    EXPECT_TRUE(removeDC(dc));
    EXPECT_EQ(control::LiveBitmaps(), bitmapsBefore);
    EXPECT_EQ(control::LiveDeviceContexts(), contextsBefore);
}

// nth counts from 1, starting at the injection, and 0 refuses nothing. With repeat, the calls
// after the nth are refused as well.
struct RefusalCase {
    const char *name;
    control::RefusableCall call;
    int nth;
    bool repeat;
    std::vector<bool> made;  // whether each of the next calls succeeds
};

// For nth 2, a single refusal gives made, refused, made, made; with repeat, everything from the
// second call on is refused. The last row shows that repeat has no effect when nth is 0.
const RefusalCase kRefusals[] = {
    {"DibSectionSecondOnce",
     control::RefusableCall::CreateDIBSection,
     2,
     false,
     {true, false, true, true}},
    {"DibSectionSecondOnward",
     control::RefusableCall::CreateDIBSection,
     2,
     true,
     {true, false, false, false}},
    {"BitmapNext", control::RefusableCall::CreateBitmap, 1, false, {false, true, true}},
    {"DeviceContextThirdOnward",
     control::RefusableCall::CreateCompatibleDC,
     3,
     true,
     {true, true, false, false}},
    {"ZeroRefusesNothing", control::RefusableCall::CreateBitmap, 0, true, {true, true, true}},
};

// The fixture already derives from testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second testing::Test base.
class Refusal_WindowsOnly : public PlatformControl_WindowsOnly,
                            public testing::WithParamInterface<RefusalCase> {
  protected:
    // Makes one object of the case's kind, deletes it, and tells whether it
    // was made.
    bool MakeOne(control::RefusableCall call) {
        // Creation and deletion both go through the plug-in's exports, so they pass the redirected
        // calls that do the refusing and the counting.
        switch (call) {
            case control::RefusableCall::CreateDIBSection:
                return Release(Probe<HBITMAP (*)()>("ProbeMakeDibSection")());
            case control::RefusableCall::CreateBitmap:
                return Release(Probe<HBITMAP (*)()>("ProbeMakeBitmap")());
            case control::RefusableCall::CreateCompatibleDC: {
                HDC dc = Probe<HDC (*)()>("ProbeMakeDC")();
                if (dc != nullptr) Probe<int (*)(HDC)>("ProbeDeleteDC")(dc);
                return dc != nullptr;
            }
        }
        return false;
    }
    // A refused bitmap is null and is not passed on for deletion.
    bool Release(HBITMAP bitmap) {
        if (bitmap != nullptr) Probe<int (*)(HGDIOBJ)>("ProbeDeleteObject")(bitmap);
        return bitmap != nullptr;
    }
};

TEST_P(Refusal_WindowsOnly, RefusesTheNthCall) {
    const RefusalCase &c = GetParam();
    int bitmapsBefore = control::LiveBitmaps();
    control::InjectFailure(c.call, c.nth, c.repeat);
    for (size_t i = 0; i < c.made.size(); ++i) {
        EXPECT_EQ(MakeOne(c.call), c.made[i]) << "call " << i + 1;
    }
    // Made bitmaps were deleted and refused ones must not have been counted, so the number is back
    // where it began.
    EXPECT_EQ(control::LiveBitmaps(), bitmapsBefore);
    control::ClearFailures();
    // In the repeating cases a refusal would still be in force here had it not been cleared.
    EXPECT_TRUE(MakeOne(c.call)) << "after ClearFailures";
}

INSTANTIATE_TEST_SUITE_P(Calls, Refusal_WindowsOnly, testing::ValuesIn(kRefusals),
                         [](const auto &test) { return std::string(test.param.name); });

TEST_F(PlatformControl_WindowsOnly, RefusalOfOneKindLeavesTheOthers) {
    control::InjectFailure(control::RefusableCall::CreateBitmap, 1, true);
    HDC dc = Probe<HDC (*)()>("ProbeMakeDC")();
    HBITMAP dib = Probe<HBITMAP (*)()>("ProbeMakeDibSection")();
    EXPECT_NE(dc, nullptr);
    EXPECT_NE(dib, nullptr);
    // The bitmap is asked for last, so its null shows that the refusal was in force while the
    // other two objects were made.
    EXPECT_EQ(Probe<HBITMAP (*)()>("ProbeMakeBitmap")(), nullptr);
    // Deleted through the plug-in, so that the live counts return to where they were.
    Probe<int (*)(HDC)>("ProbeDeleteDC")(dc);
    Probe<int (*)(HGDIOBJ)>("ProbeDeleteObject")(dib);
}

}  // namespace
