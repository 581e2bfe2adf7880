/*
 * Keeps one emulator host and the linked engine alive for a whole test program, and supplies the
 * differential suites with cases, seeded pictures and path switches. Cases point at rows of the
 * engine's table; a scope object turns a case into process-wide settings, and the table check
 * opens such a scope itself before it asks the look-up. Equal seeds and equal calls give twins
 * equal input.
 */
#include "tests/fast_paths/linked_engine.h"

#include "tests/support/linked_engine_entry.h"

namespace fast_paths_test {

namespace {

// Made before the first test and ended after the last: the engine's
// process-wide state (callback addresses, the shared tile picture) would
// outlive any host it met.
class SharedEngineHost : public testing::Environment {
  public:
    void SetUp() override {
        host_ = std::make_unique<emulator::Host>();
        testing_support::EnterLinkedEngine();
    }
    void TearDown() override { host_.reset(); }
    emulator::Host &host() { return *host_; }

  private:
    std::unique_ptr<emulator::Host> host_;
};

// gtest owns and deletes this object. Its host is null until SetUp runs, so initialisers of
// globals may call CasesOf but not EngineHost.
SharedEngineHost *const sharedHost =
    static_cast<SharedEngineHost *>(testing::AddGlobalTestEnvironment(new SharedEngineHost));

int PixelBytes(const kestrune::OffscreenBitmap &bitmap) {
    return bitmap.depth / 8;
}

}  // namespace

emulator::Host &EngineHost() {
    return sharedHost->host();
}

std::vector<PathsCase> CasesOf(std::initializer_list<kestrune::Step> steps, bool everyStep) {
    std::vector<PathsCase> cases;
    for (const kestrune::FastStep &row : kestrune::FastSteps()) {
        for (const kestrune::Step step : steps) {
            // The case keeps the address of the table's own row, because TableChooses compares
            // addresses. Cases follow the table's order, not that of `steps`.
            if (row.step == step) cases.push_back({row.name, &row});
        }
    }
    if (everyStep) cases.push_back({"every_step", nullptr});
    return cases;
}

RunningPaths::RunningPaths(const PathsCase *paths) {
    if (paths == nullptr) {
        kestrune::SetEnginePaths(kestrune::EnginePaths::Plain);
    } else if (paths->row != nullptr) {
        // Without the width limit, a wider row for the same depths would be found first on a
        // machine that has it. A case with no row changes nothing here.
        kestrune::SetOnlyFastStep(paths->row->step);
        torv::platform::LimitVectorWidth(paths->row->width);
    }
}

RunningPaths::~RunningPaths() {
    // Fixed values are set, not those found on entry, so the end of a nested scope would undo the
    // outer one too.
    kestrune::SetEnginePaths(kestrune::EnginePaths::Fast);
    torv::platform::LimitVectorWidth(torv::platform::VectorWidth::Avx512);
}

int32_t TwinSurface::Draw(int32_t low, int32_t high) {
    // Each call takes one number from the sequence, which keeps twins in step. Draw(-3, 3) takes a
    // remainder by 7, 0 to 6, and adds -3. `low` must not exceed `high`: Draw(0, -1) would divide
    // by zero.
    return low + static_cast<int32_t>(random() % static_cast<uint32_t>(high - low + 1));
}

void TwinSurface::Release() {
    emulator::Host &host = EngineHost();
    // Sprites go before the control and window they stand on, pictures last. Nothing is cleared,
    // so a second call would release the same objects twice.
    for (void *sprite : sprites) {
        host.Call(sprite, "Close");
        host.Release(sprite);
    }
    host.CloseControl(control);
    host.Release(window);
    for (void *picture : pictures) host.Release(picture);
}

bool MachineRuns(const PathsCase &paths) {
    return paths.row == nullptr || torv::platform::MachineHas(paths.row->width);
}

::testing::AssertionResult TableChooses(const PathsCase &paths) {
    if (paths.row == nullptr) return ::testing::AssertionSuccess();
    const RunningPaths running(&paths);
    const kestrune::FastStep &row = *paths.row;
    const kestrune::FastStep *chosen =
        kestrune::FindFastStep(row.step, row.sourceDepth, row.destinationDepth);
    if (chosen == paths.row) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "the table chooses " << (chosen != nullptr ? chosen->name : "no row") << " for "
           << row.name;
}

std::vector<emulator::Rgb> PictureColours() {
    return {
        {255, 255, 255},  // white: transparent at every depth
        {255, 255, 254},  // white at 16 bits (5-5-5 drops the low bits), not at 24 and 32
        {248, 255, 255},  // the same, another channel
        {247, 255, 255},  // below white at 16 bits too
        {250, 250, 250},  // nearest to white at 8 bits
        {0, 0, 0},       {255, 0, 0},    {0, 160, 0},     {0, 0, 255}, {255, 160, 0},
        {160, 0, 160},   {51, 102, 153}, {128, 128, 128}, {1, 2, 3},   {204, 255, 51},
    };
}

void *RandomPicture(std::mt19937 &random, int width, int height, double whiteShare) {
    emulator::Host &host = EngineHost();
    void *picture = host.NewPicture(width, height);
    emulator::PixelSurface &pixels = host.PictureSurface(picture);
    const std::vector<emulator::Rgb> colours = PictureColours();
    std::uniform_real_distribution<double> share(0, 1);
    emulator::Rgb colour = colours[0];
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // About one pixel in five picks anew; the others repeat the last colour, even across
            // the end of a row. Pixels before the first pick are white, and a share of 1.0 gives a
            // wholly white picture.
            if (random() % 5 == 0) {
                colour = share(random) < whiteShare ? colours[0]
                                                    : colours[1 + random() % (colours.size() - 1)];
            }
            pixels.SetPixel(x, y, colour);
        }
    }
    return picture;
}

std::vector<uint8_t> StorageBytes(const kestrune::OffscreenBitmap &bitmap) {
    std::vector<uint8_t> bytes;
    if (bitmap.bits == nullptr) return bytes;
    const size_t used = static_cast<size_t>(bitmap.width) * PixelBytes(bitmap);
    for (int32_t y = 0; y < bitmap.height; ++y) {
        // Rows start rowBytes apart, but only the used bytes are copied: five 24-bit pixels use 15
        // bytes, so with a rowBytes of 16 the last is skipped.
        const uint8_t *row = bitmap.bits + static_cast<ptrdiff_t>(y) * bitmap.rowBytes;
        bytes.insert(bytes.end(), row, row + used);
    }
    return bytes;
}

void ScribbleOver(const kestrune::OffscreenBitmap &bitmap, std::mt19937 &random) {
    if (bitmap.bits == nullptr) return;
    const size_t used = static_cast<size_t>(bitmap.width) * PixelBytes(bitmap);
    for (int32_t y = 0; y < bitmap.height; ++y) {
        uint8_t *row = bitmap.bits + static_cast<ptrdiff_t>(y) * bitmap.rowBytes;
        for (size_t i = 0; i < used; ++i) row[i] = static_cast<uint8_t>(random());
    }
}

}  // namespace fast_paths_test
