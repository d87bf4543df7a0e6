/*
 * Writes pixels into BitmapData and reads them back, then follows a change of the data up to the
 * container whose Bitmap shows it. Colours go in and come out as straight ARGB but are held
 * premultiplied, which explains the values that do not survive a round trip. The last test swaps
 * the installed drawer and the current diagnostic output, both shared by the whole process, and
 * sets them again before it ends.
 */
#include <gtest/gtest.h>

#include <memory>

#include "nubo/platform/display/Bitmap.h"
#include "nubo/platform/display/BitmapData.h"
#include "nubo/platform/host/DiagnosticOutput.h"
#include "nubo/platform/display/DisplayContainer.h"

using namespace nubo;

struct PixelCase {
    const char* what;
    bool transparent;
    std::uint32_t written;
    std::uint32_t read;
};

class BitmapPixels : public ::testing::TestWithParam<PixelCase> {};

TEST_P(BitmapPixels, StraightArgbRoundTrip) {
    const PixelCase& c = GetParam();
    BitmapData d(3, 2, c.transparent);
    d.setPixel32(1, 1, c.written);
    EXPECT_EQ(d.getPixel32(1, 1), c.read) << c.what;
    // Column 7 lies past the width of 3; such a read gives 0 even for a bitmap without an alpha
    // channel.
    EXPECT_EQ(d.getPixel32(7, 1), 0u) << c.what;  // outside
}

// Fully transparent white reads back as 0 because premultiplying by alpha 0 wipes the colour.
// Without an alpha channel the written alpha 0x10 is replaced by 0xFF.
INSTANTIATE_TEST_SUITE_P(Cases, BitmapPixels,
                         ::testing::Values(PixelCase{"opaque", true, 0xFF2EC4B6, 0xFF2EC4B6},
                                           PixelCase{"half transparent", true, 0x80FF0000, 0x80FF0000},
                                           PixelCase{"fully transparent", true, 0x00FFFFFF, 0},
                                           PixelCase{"no alpha channel", false, 0x10123456, 0xFF123456}));

TEST(BitmapPixels, StoredPremultipliedForTheRenderer) {
    BitmapData d(1, 1);
    d.setPixel32(0, 0, 0x80FF0000);
    // Red is scaled by alpha: 0xFF * 0x80 / 0xFF = 0x80.
    EXPECT_EQ(d.data()[0], 0x80800000u);
}

TEST(BitmapDisplay, ChangesToTheDataMarkEveryBitmapShowingIt) {
    auto data = std::make_shared<BitmapData>(35, 24);
    DisplayContainer holder;
    auto a = std::make_shared<Bitmap>(data);
    holder.addChild(a);
    EXPECT_EQ(a->getBounds(a.get()), (Rect{0, 0, 35, 24}));
    auto before = holder.contentRevision();
    data->fillRect({0, 0, 4, 4}, 0xFFFFFFFF);
    EXPECT_GT(holder.contentRevision(), before);
    EXPECT_EQ(data->getPixel32(3, 3), 0xFFFFFFFFu);
    EXPECT_EQ(data->getPixel32(4, 4), 0u);

    // A bitmap gone or moved to other data is no longer told.
    a->setBitmapData(nullptr);
    // Read again after the detach, so that only the write below could raise it.
    before = holder.contentRevision();
    data->setPixel32(0, 0, 0);
    EXPECT_EQ(holder.contentRevision(), before);
}

TEST(BitmapDisplay, DrawWithoutARendererLogsAndLeavesPixels) {
    auto log = std::make_shared<RecordingOutput>();
    DiagnosticOutput::setCurrent(log);
    BitmapData::Drawer installed = BitmapData::installedDrawer();
    BitmapData::setDrawer(nullptr);
    BitmapData d(2, 2);
    DisplayContainer nothing;
    d.draw(nothing);
    EXPECT_EQ(d.getPixel32(0, 0), 0u);
    EXPECT_EQ(log->lines.size(), 1u);
    BitmapData::setDrawer(installed);
    DiagnosticOutput::setCurrent(nullptr);
}
