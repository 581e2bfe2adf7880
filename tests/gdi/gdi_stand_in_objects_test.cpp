// What only the stand-in has: its refusals of what it does not model (where
// the system's GDI would make something the engine never asks for), the
// reuse of its handle records, its live counts and its injected refusals.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/stand_in_control.h"
#include "tests/gdi/gdi_fixtures.h"

namespace gdi_test {
namespace {

class GdiStandInObjects : public ::testing::Test {
  protected:
    void SetUp() override {
        StandInClearFailures();
        bitmapsBefore_ = StandInLiveBitmaps();
        dcsBefore_ = StandInLiveDeviceContexts();
    }
    void TearDown() override {
        StandInClearFailures();
        EXPECT_EQ(StandInLiveBitmaps(), bitmapsBefore_) << "a bitmap leaked";
        EXPECT_EQ(StandInLiveDeviceContexts(), dcsBefore_) << "a device context leaked";
    }

    int bitmapsBefore_ = 0;
    int dcsBefore_ = 0;
};

// ---------------------------------------------------------------------------
// CreateDIBSection refusals

struct RefusedDib {
    const char *name;
    std::function<void(BitmapInfo &)> spoil;
    UINT usage = DIB_RGB_COLORS;
    HANDLE section = nullptr;
};

class RefusedDibSection : public GdiStandInObjects,
                          public ::testing::WithParamInterface<RefusedDib> {};

const RefusedDib kRefusedDibs[] = {
    {"DepthZero", [](BitmapInfo &i) { i.header.biBitCount = 0; }},
    {"Depth4", [](BitmapInfo &i) { i.header.biBitCount = 4; }},
    {"Depth99", [](BitmapInfo &i) { i.header.biBitCount = 99; }},
    {"WidthZero", [](BitmapInfo &i) { i.header.biWidth = 0; }},
    {"WidthNegative", [](BitmapInfo &i) { i.header.biWidth = -8; }},
    {"HeightZero", [](BitmapInfo &i) { i.header.biHeight = 0; }},
    {"HeightMostNegative", [](BitmapInfo &i) { i.header.biHeight = INT32_MIN; }},
    {"CoreHeaderSize", [](BitmapInfo &i) { i.header.biSize = 12; }},
    {"V5HeaderSize", [](BitmapInfo &i) { i.header.biSize = 124; }},
    {"TwoPlanes", [](BitmapInfo &i) { i.header.biPlanes = 2; }},
    {"RunLengthCompression", [](BitmapInfo &i) { i.header.biCompression = 1; }},
    {"BitFieldsCompression", [](BitmapInfo &i) { i.header.biCompression = 3; }},
    {"PaletteIndexUsage", [](BitmapInfo &) {}, 1},
    {"FileMapping", [](BitmapInfo &) {}, DIB_RGB_COLORS, reinterpret_cast<HANDLE>(0x10)},
    {"OverflowsThirtyTwoBits",
     [](BitmapInfo &i) {
         i.header.biWidth = 40000;
         i.header.biHeight = -40000;
     }},
    {"RowBytesOverflowThirtyTwoBits",
     [](BitmapInfo &i) {
         i.header.biWidth = INT32_MAX;
         i.header.biHeight = -2;
     }},
    {"LargestDimensions",
     [](BitmapInfo &i) {
         i.header.biWidth = INT32_MAX;
         i.header.biHeight = INT32_MIN + 1;
     }},
    {"TooManyColours",
     [](BitmapInfo &i) {
         i.header.biBitCount = 8;
         i.header.biClrUsed = 257;
     }},
    {"MonochromeTableOfThree",
     [](BitmapInfo &i) {
         i.header.biBitCount = 1;
         i.header.biClrUsed = 3;
     }},
};

TEST_P(RefusedDibSection, ReturnsNullAndNoBits) {
    BitmapInfo info = DibInfo(16, -16, 32);
    info.colours[1] = RGBQUAD{255, 255, 255, 0};  // a valid one-bit table unless spoiled
    GetParam().spoil(info);
    void *bits = reinterpret_cast<void *>(0x1);
    HBITMAP bitmap =
        CreateDIBSection(nullptr, info.get(), GetParam().usage, &bits, GetParam().section, 0);
    EXPECT_EQ(bitmap, nullptr);
    EXPECT_EQ(bits, nullptr);
    if (bitmap != nullptr) DeleteObject(bitmap);
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedDibSection, ::testing::ValuesIn(kRefusedDibs),
                         [](const auto &test) { return std::string(test.param.name); });

TEST_F(GdiStandInObjects, CreateBitmapRefusesWhatIsNotMonochrome) {
    EXPECT_EQ(CreateBitmap(8, 8, 1, 8, nullptr), nullptr);
    EXPECT_EQ(CreateBitmap(8, 8, 1, 32, nullptr), nullptr);
    EXPECT_EQ(CreateBitmap(8, 8, 2, 1, nullptr), nullptr);
    EXPECT_EQ(CreateBitmap(0, 8, 1, 1, nullptr), nullptr);
    EXPECT_EQ(CreateBitmap(8, 0, 1, 1, nullptr), nullptr);
    EXPECT_EQ(CreateBitmap(8, -8, 1, 1, nullptr), nullptr);
    EXPECT_EQ(CreateBitmap(INT32_MAX, INT32_MAX, 1, 1, nullptr), nullptr);
}

// Misuse that Windows tolerates and the engine never commits, which the
// stand-in refuses rather than model.  On Windows (measured under Wine) a
// memory device context's default bitmap is one stock object shared by all
// of them, which any context may select and DeleteObject leaves alone
// (answering TRUE); DeleteObject of a selected bitmap answers TRUE and takes
// effect once it is put back; DeleteObject of a device context deletes it.
// The stand-in gives every context a default bitmap of its own and refuses
// (FALSE, or no previous object) each of these.
TEST_F(GdiStandInObjects, MisuseThatWindowsToleratesIsRefused) {
    HBITMAP bitmap = CreateBitmap(8, 8, 1, 1, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HDC other = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(dc, bitmap);
    EXPECT_FALSE(DeleteObject(bitmap)) << "selected";
    EXPECT_EQ(GetPixel(dc, 7, 7), RGB(0, 0, 0)) << "still alive and selected";
    EXPECT_FALSE(DeleteObject(previous)) << "a default bitmap lives with its context";
    EXPECT_EQ(SelectObject(other, previous), nullptr) << "another context's default bitmap";
    SelectObject(dc, previous);
    EXPECT_FALSE(DeleteObject(previous));
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_TRUE(DeleteDC(dc));
    EXPECT_EQ(SelectObject(other, previous), nullptr) << "died with its context";
    EXPECT_FALSE(DeleteObject(previous));
    EXPECT_FALSE(DeleteObject(other)) << "device contexts go with DeleteDC";
    EXPECT_TRUE(DeleteDC(other));
}

TEST_F(GdiStandInObjects, RecycledDeviceContextStartsFresh) {
    HDC first = CreateCompatibleDC(nullptr);
    ASSERT_NE(first, nullptr);
    SetBkColor(first, RGB(9, 9, 9));
    MoveToEx(first, 3, 3, nullptr);
    Bitmap bitmap = MakeDib(4, -4, 24);
    SelectObject(first, bitmap.get());
    DeleteDC(first);
    HDC second = CreateCompatibleDC(nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(SetBkColor(second, RGB(0, 0, 0)), RGB(255, 255, 255));
    POINT previous{-1, -1};
    MoveToEx(second, 0, 0, &previous);
    EXPECT_EQ(previous.x, 0);
    EXPECT_EQ(GetPixel(second, 1, 0), CLR_INVALID);  // the default bitmap, not the old one
    DeleteDC(second);
}

TEST_F(GdiStandInObjects, DeviceContextRecordsAreReused) {
    // The engine opens a context for every collision pixel: after the first
    // few, opening one must come from the pool rather than the heap.
    std::set<HDC> seen;
    for (int i = 0; i < 1000; ++i) {
        HDC dc = CreateCompatibleDC(nullptr);
        ASSERT_NE(dc, nullptr);
        seen.insert(dc);
        DeleteDC(dc);
    }
    EXPECT_EQ(seen.size(), 1u);
}

// ---------------------------------------------------------------------------
// Live counts and injected refusals

TEST_F(GdiStandInObjects, LiveCountsFollowMakingAndDeleting) {
    HBITMAP dib = MakeDib(2, 2, 8).get();  // deleted as the temporary goes
    EXPECT_NE(dib, nullptr);
    EXPECT_EQ(StandInLiveBitmaps(), bitmapsBefore_);
    {
        Bitmap a = MakeDib(2, 2, 16);
        Bitmap b(CreateBitmap(2, 2, 1, 1, nullptr));
        EXPECT_EQ(StandInLiveBitmaps(), bitmapsBefore_ + 2);
        SelectedDc dc(a.get());
        EXPECT_EQ(StandInLiveDeviceContexts(), dcsBefore_ + 1);
        EXPECT_EQ(StandInLiveBitmaps(), bitmapsBefore_ + 2) << "the default bitmap is not counted";
    }
    EXPECT_EQ(StandInLiveDeviceContexts(), dcsBefore_);
}

// Objects made on one thread and deleted on another, by threads that then
// end, still add up in the live counts, no record is handed out twice, and
// records that ended threads retired serve the threads after them.
TEST_F(GdiStandInObjects, LiveCountsAddUpAcrossThreads) {
    constexpr int kThreads = 4;
    constexpr int kEach = 50;
    std::vector<HDC> contexts(kThreads * kEach);
    std::vector<HBITMAP> bitmaps(kThreads * kEach);
    auto onThreads = [&](const std::function<void(int thread)> &work) {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) threads.emplace_back(work, t);
        for (std::thread &thread : threads) thread.join();
    };
    onThreads([&](int t) {
        for (int i = 0; i < kEach; ++i) {
            contexts[t * kEach + i] = CreateCompatibleDC(nullptr);
            bitmaps[t * kEach + i] = CreateBitmap(2, 2, 1, 1, nullptr);
        }
    });
    EXPECT_EQ(StandInLiveDeviceContexts(), dcsBefore_ + kThreads * kEach);
    EXPECT_EQ(StandInLiveBitmaps(), bitmapsBefore_ + kThreads * kEach);
    std::set<void *> distinct(contexts.begin(), contexts.end());
    distinct.insert(bitmaps.begin(), bitmaps.end());
    EXPECT_EQ(distinct.size(), contexts.size() + bitmaps.size()) << "a record was handed out twice";
    // Each thread deletes what the next one made.
    onThreads([&](int t) {
        const int from = ((t + 1) % kThreads) * kEach;
        for (int i = 0; i < kEach; ++i) {
            EXPECT_TRUE(SelectObject(contexts[from + i], bitmaps[from + i]) != nullptr);
            EXPECT_TRUE(DeleteDC(contexts[from + i]));
            EXPECT_TRUE(DeleteObject(bitmaps[from + i]));
        }
    });
    EXPECT_EQ(StandInLiveDeviceContexts(), dcsBefore_);
    EXPECT_EQ(StandInLiveBitmaps(), bitmapsBefore_);
    std::set<void *> retired(contexts.begin(), contexts.end());
    retired.insert(bitmaps.begin(), bitmaps.end());
    onThreads([&](int t) {
        if (t != 0) return;
        HDC reused = CreateCompatibleDC(nullptr);
        EXPECT_EQ(retired.count(reused), 1u) << "a record of an ended thread is reused";
        DeleteDC(reused);
    });
}

TEST_F(GdiStandInObjects, InjectedRefusalHitsTheNthCallOnly) {
    StandInInjectFailure(StandInCall_CreateDIBSection, 2, FALSE);
    Bitmap first = MakeDib(2, 2, 24);
    Bitmap second = MakeDib(2, 2, 24);
    Bitmap third = MakeDib(2, 2, 24);
    EXPECT_NE(first.get(), nullptr);
    EXPECT_EQ(second.get(), nullptr);
    EXPECT_EQ(second.bits(), nullptr);
    EXPECT_NE(third.get(), nullptr);
    Bitmap mono(CreateBitmap(2, 2, 1, 1, nullptr));
    EXPECT_NE(mono.get(), nullptr) << "other kinds of call are not counted";
}

TEST_F(GdiStandInObjects, RepeatedRefusalLastsUntilCleared) {
    StandInInjectFailure(StandInCall_CreateCompatibleDC, 1, TRUE);
    EXPECT_EQ(CreateCompatibleDC(nullptr), nullptr);
    EXPECT_EQ(CreateCompatibleDC(nullptr), nullptr);
    StandInInjectFailure(StandInCall_CreateCompatibleDC, 0, FALSE);
    HDC dc = CreateCompatibleDC(nullptr);
    EXPECT_NE(dc, nullptr);
    DeleteDC(dc);

    StandInInjectFailure(StandInCall_CreateBitmap, 2, TRUE);
    Bitmap kept(CreateBitmap(1, 1, 1, 1, nullptr));
    EXPECT_NE(kept.get(), nullptr);
    EXPECT_EQ(CreateBitmap(1, 1, 1, 1, nullptr), nullptr);
    EXPECT_EQ(CreateBitmap(1, 1, 1, 1, nullptr), nullptr);
    StandInClearFailures();
    Bitmap after(CreateBitmap(1, 1, 1, 1, nullptr));
    EXPECT_NE(after.get(), nullptr);
}

TEST_F(GdiStandInObjects, NegativeCountClearsAnInjection) {
    StandInInjectFailure(StandInCall_CreateBitmap, 1, TRUE);
    StandInInjectFailure(StandInCall_CreateBitmap, -3, TRUE);
    Bitmap bitmap(CreateBitmap(1, 1, 1, 1, nullptr));
    EXPECT_NE(bitmap.get(), nullptr);
}

TEST_F(GdiStandInObjects, InjectionOfAnUnknownCallIsIgnored) {
    StandInInjectFailure(StandInCall_Count, 1, TRUE);
    StandInInjectFailure(static_cast<StandInCall>(-1), 1, TRUE);
    Bitmap bitmap = MakeDib(1, 1, 32);
    EXPECT_NE(bitmap.get(), nullptr);
}

}  // namespace
}  // namespace gdi_test
