// A window procedure that records what reaches it and can be given a
// behaviour, and a fixture that leaves each test with an empty queue.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/stand_in_control.h"

namespace user_kernel_test {

struct Delivery {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;

    bool operator==(const Delivery &) const = default;
};

using Behaviour = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;

// Per thread, like the windows whose messages they record.
inline thread_local std::vector<Delivery> deliveries;
inline thread_local Behaviour behaviour;

inline LRESULT CALLBACK RecordingProcedure(HWND window, UINT message, WPARAM wParam,
                                           LPARAM lParam) {
    deliveries.push_back({window, message, wParam, lParam});
    if (behaviour) return behaviour(window, message, wParam, lParam);
    return DefWindowProcA(window, message, wParam, lParam);
}

// Classes cannot be unregistered, so every test registers its own name.
inline std::string UniqueClassName() {
    static int serial = 0;
    return "RecorderClass" + std::to_string(++serial);
}

inline void DrainQueue() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    }
}

class WindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        DrainQueue();
        deliveries.clear();
        behaviour = nullptr;
        className = UniqueClassName();
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = RecordingProcedure;
        windowClass.lpszClassName = className.c_str();
        atom = RegisterClassA(&windowClass);
        ASSERT_NE(atom, 0);
    }

    void TearDown() override {
        behaviour = nullptr;
        for (HWND window : created) DestroyWindow(window);
        DrainQueue();
        deliveries.clear();
    }

    HWND NewWindow(HWND parent = HWND_MESSAGE) {
        HWND window = CreateWindowExA(0, className.c_str(), "", 0, 0, 0, 0, 0, parent, nullptr,
                                      nullptr, nullptr);
        if (window != nullptr) created.push_back(window);
        return window;
    }

    // A handle that once named a window and no longer does.
    HWND DestroyedWindow() {
        HWND window = NewWindow();
        DestroyWindow(window);
        deliveries.clear();
        return window;
    }

    std::string className;
    ATOM atom = 0;
    std::vector<HWND> created;
};

}  // namespace user_kernel_test
