// One host for the whole test program.  The engine is linked in rather than
// loaded as a fresh plug-in copy per host, so its process-wide state (the
// callback addresses it has found, the shared tile picture) would outlive
// any host it met: every test works with this one, made before the first
// test and ended after the last.
#include <memory>

#include "tests/bitmap/bitmap_fixture.h"

namespace bitmap_test {
namespace {

class SharedHost : public testing::Environment {
  public:
    void SetUp() override {
        host_ = std::make_unique<emulator::Host>();
        PrepareHost(*host_);
    }
    void TearDown() override { host_.reset(); }

  private:
    std::unique_ptr<emulator::Host> host_;
};

[[maybe_unused]] testing::Environment *const sharedHost =
    testing::AddGlobalTestEnvironment(new SharedHost);

}  // namespace
}  // namespace bitmap_test
