/*
 * Reduces each full frame to the rectangle that changed, gives it a colour table and passes it to
 * the encoder. The state that links frames is shown_, the picture a viewer has after the last one:
 * AddFrame compares against it and then records the colours really stored. Open comes first, and
 * after Close no frame is accepted until the next Open.
 */
#include "player/gif_writer.h"

#include <algorithm>
#include <array>

#include "player/gif_colours.h"

namespace player {

namespace {

// The pixels of a box, row by row.
std::vector<uint32_t> BoxPixels(const uint32_t *pixels, int stride, int left, int top, int width,
                                int height) {
    std::vector<uint32_t> box;
    box.reserve(static_cast<size_t>(width) * height);
    for (int y = top; y < top + height; ++y) {
        // stride is the width of the whole picture, not of the box: with stride 10, left 3 and y 2
        // the row starts at word 23.
        const uint32_t *row = pixels + static_cast<size_t>(y) * stride + left;
        box.insert(box.end(), row, row + width);
    }
    return box;
}

}  // namespace

GifWriter::GifWriter() = default;
GifWriter::~GifWriter() = default;

bool GifWriter::Open(const std::string &path, int width, int height, std::string *error) {
    return Start(GifEncoder::Create(path, width, height, error), width, height);
}

bool GifWriter::Open(int descriptor, const std::string &path, int width, int height,
                     std::string *error) {
    return Start(GifEncoder::Create(descriptor, path, width, height, error), width, height);
}

bool GifWriter::Start(std::unique_ptr<GifEncoder> encoder, int width, int height) {
    encoder_ = std::move(encoder);
    quantiser_ = std::make_unique<Quantiser>();
    // Create has already filled in the reason.
    if (encoder_ == nullptr) return false;
    width_ = width;
    height_ = height;
    frames_ = 0;
    // The zeros are never compared with a frame, since the first one is stored whole.
    shown_.assign(static_cast<size_t>(width) * height, 0);
    return true;
}

GifWriter::Box GifWriter::ChangedBox(const uint32_t *pixels) const {
    // Starts inside out, so the first changed row sets every edge, and a frame without changes
    // leaves the box empty.
    Box box{width_, height_, 0, 0};
    for (int y = 0; y < height_; ++y) {
        const uint32_t *now = pixels + static_cast<size_t>(y) * width_;
        const uint32_t *before = &shown_[static_cast<size_t>(y) * width_];
        // The top byte of a pixel is masked off because the words in shown_ have it clear.
        int first = 0;
        while (first < width_ && (now[first] & 0xFFFFFF) == before[first]) ++first;
        if (first == width_) continue;
        // The pixel at first differs, so the backward scan stops there at the latest and needs no
        // bounds check.
        int last = width_ - 1;
        while ((now[last] & 0xFFFFFF) == before[last]) --last;
        box.left = std::min(box.left, first);
        box.right = std::max(box.right, last + 1);
        box.top = std::min(box.top, y);
        // Rows are visited downwards, so the last changed one decides.
        box.bottom = y + 1;
    }
    return box;
}

bool GifWriter::AddFrame(const uint32_t *pixels, int delayCentiseconds, std::string *error) {
    if (encoder_ == nullptr) {
        *error = "GIF frame failed: the file is not open";
        return false;
    }
    const bool first = frames_ == 0;
    Box box = first ? Box{0, 0, width_, height_} : ChangedBox(pixels);
    // A frame that changed nothing still has to last its time: one
    // transparent pixel carries the delay.
    if (box.empty()) box = Box{0, 0, 1, 1};
    const int width = box.right - box.left, height = box.bottom - box.top;
    std::vector<uint32_t> wanted = BoxPixels(pixels, width_, box.left, box.top, width, height);
    // ExactColours compares whole words, so a stray top byte would split one colour into two
    // entries.
    for (uint32_t &pixel : wanted) pixel &= 0xFFFFFF;
    const std::vector<uint32_t> before =
        BoxPixels(shown_.data(), width_, box.left, box.top, width, height);

    // Only the changed pixels need colours of the table.
    std::vector<uint32_t> changed;
    for (size_t i = 0; i < wanted.size(); ++i) {
        if (first || wanted[i] != before[i]) changed.push_back(wanted[i]);
    }
    // The limit applies to the changed pixels alone: a picture of 1,000 colours stays exact when
    // the changes use 20 of them.
    std::optional<FrameColours> exact = ExactColours(changed);
    // The quantiser needs a full rectangle of width * height pixels, so it gets the unchanged ones
    // as well.
    FrameColours colours = exact ? *exact : quantiser_->Colours(wanted, width, height);
    // Entries beyond the chosen colours stay black, which fills the table up to the size the
    // encoder expects.
    std::array<PaletteColour, kPaletteSize> table = {};
    std::copy(colours.table.begin(), colours.table.end(), table.begin());

    std::vector<uint8_t> indices(wanted.size(), kTransparentIndex);
    for (size_t i = 0, next = 0; i < wanted.size(); ++i) {
        if (!first && wanted[i] == before[i]) continue;
        // Exact indices exist only for changed pixels, in the order they were collected, so next
        // steps through them; quantised ones exist for the whole box and go by i.
        indices[i] = exact ? colours.indices[next++] : colours.indices[i];
        // For a picture 100 wide and a box 4 wide at left 10, top 5, pixel 6 is row 1, column 2 of
        // the box: (5 + 1) * 100 + 10 + 2 = 612.
        const size_t at = static_cast<size_t>(box.top + i / width) * width_ + box.left + i % width;
        // Records the table's colour, not the wanted one. A quantised pixel that missed its colour
        // therefore counts as changed in the next frame and is stored again.
        shown_[at] = Rgb(table[indices[i]]);
    }
    ++frames_;
    // The first frame has nothing beneath it, so it is sent without transparency.
    return encoder_->Put(
        {box.left, box.top, width, height, table, indices, delayCentiseconds, !first}, error);
}

bool GifWriter::Close(std::string *error) {
    if (encoder_ == nullptr) return true;
    const bool closed = encoder_->Close(error);
    // Dropped even when closing failed, so a second Close returns true and a later AddFrame
    // reports that the file is not open.
    encoder_.reset();
    return closed;
}

}  // namespace player
