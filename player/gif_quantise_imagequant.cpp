// Quantiser with libimagequant: a table chosen for the first frame of many
// colours, every such frame remapped to it with Floyd-Steinberg dithering.
#include <libimagequant.h>

#include <memory>

#include "player/gif_colours.h"

namespace player {

namespace {

// libimagequant's objects must be released by its own functions, so each kind gets a deleter for
// unique_ptr.
struct AttributesDeleter {
    void operator()(liq_attr *attributes) const { liq_attr_destroy(attributes); }
};
struct ImageDeleter {
    void operator()(liq_image *image) const { liq_image_destroy(image); }
};
struct ResultDeleter {
    void operator()(liq_result *result) const { liq_result_destroy(result); }
};

}  // namespace

// Lives as long as the Quantiser, which is how the first table reaches later frames.
struct Quantiser::State {
    std::unique_ptr<liq_attr, AttributesDeleter> attributes{liq_attr_create()};
    std::unique_ptr<liq_result, ResultDeleter> result;  // the first frame's table
};

Quantiser::Quantiser() : state_(std::make_unique<State>()) {
    if (state_->attributes == nullptr) return;
    // 255 colours rather than 256, so that no pixel is given the index kept for unchanged ones.
    liq_set_max_colors(state_->attributes.get(), kFrameColours);
    // Higher speeds choose colours faster but less carefully.
    liq_set_speed(state_->attributes.get(), 10);
}

// Defined here because unique_ptr can delete State only where the type is complete.
Quantiser::~Quantiser() = default;

FrameColours Quantiser::Colours(std::span<const uint32_t> pixels, int width, int height) {
    FrameColours colours;
    liq_attr *attributes = state_->attributes.get();
    if (attributes == nullptr) return colours;
    std::vector<uint8_t> rgba;
    rgba.reserve(pixels.size() * 4);
    for (uint32_t rgb : pixels) {
        // The library wants bytes in the order red, green, blue, alpha: 0x00112233 becomes 0x11,
        // 0x22, 0x33, 255, with 255 as opaque.
        rgba.insert(rgba.end(), {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                                 static_cast<uint8_t>(rgb), 255});
    }
    // The image refers to rgba without copying it, so rgba is declared first and outlives it. The
    // final 0 selects the default gamma.
    std::unique_ptr<liq_image, ImageDeleter> image(
        liq_image_create_rgba(attributes, rgba.data(), width, height, 0));
    if (image == nullptr) return colours;
    if (state_->result == nullptr) {
        liq_result *made = nullptr;
        if (liq_image_quantize(image.get(), attributes, &made) != LIQ_OK) return colours;
        state_->result.reset(made);
        liq_set_dithering_level(made, 1.0f);
    }
    colours.indices.resize(pixels.size());
    if (liq_write_remapped_image(state_->result.get(), image.get(), colours.indices.data(),
                                 colours.indices.size()) != LIQ_OK) {
        colours.indices.clear();
        return colours;
    }
    // Read after remapping, since the library may still adjust the palette while it remaps.
    const liq_palette *table = liq_get_palette(state_->result.get());
    for (unsigned i = 0; i < table->count; ++i) {
        colours.table.push_back({table->entries[i].r, table->entries[i].g, table->entries[i].b});
    }
    return colours;
}

}  // namespace player
