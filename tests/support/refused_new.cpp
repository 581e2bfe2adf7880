// operator new of a test build of a plug-in, refusing the calls a test asks
// for.  On Windows the plug-in links the C++ runtime statically, so this
// replaces operator new for the whole module, runtime included.  On Linux
// the runtime is shared with the host: the module's link wraps its own
// references to operator new (--wrap), which leaves the host's allocations
// and the shared runtime's alone, and a wrapped call that is not refused
// goes on to the process's operator new, so that every delete matches.
#include "tests/support/refused_new.h"

#include <cstdlib>
#include <new>

namespace testing_support {
namespace {

struct Refusals {
    int32_t calls = 0;
    int32_t countdown = 0;  // 0: none pending
    bool fromThenOn = false;
    bool refusing = false;  // a repeating refusal has started
};

Refusals &TheRefusals() {
    static Refusals refusals;
    return refusals;
}

bool RefuseThisCall() {
    Refusals &r = TheRefusals();
    ++r.calls;
    if (r.refusing) return true;
    if (r.countdown > 0 && --r.countdown == 0) {
        r.refusing = r.fromThenOn;
        return true;
    }
    return false;
}

}  // namespace

void RefuseNew(int32_t nth, uint8_t fromThenOn) {
    Refusals &r = TheRefusals();
    r.countdown = nth > 0 ? nth : 0;
    r.fromThenOn = nth > 0 && fromThenOn != 0;
    r.refusing = false;
}

int32_t NewCalls() {
    return TheRefusals().calls;
}

}  // namespace testing_support

#if defined(_WIN32)

void *operator new(std::size_t size) {
    if (testing_support::RefuseThisCall()) throw std::bad_alloc();
    if (void *block = std::malloc(size != 0 ? size : 1)) return block;
    throw std::bad_alloc();
}

#else

extern "C" {
void *__real__Znwm(std::size_t size);
void *__real__Znam(std::size_t size);

void *__wrap__Znwm(std::size_t size) {
    if (testing_support::RefuseThisCall()) throw std::bad_alloc();
    return __real__Znwm(size);
}

void *__wrap__Znam(std::size_t size) {
    if (testing_support::RefuseThisCall()) throw std::bad_alloc();
    return __real__Znam(size);
}
}

#endif
