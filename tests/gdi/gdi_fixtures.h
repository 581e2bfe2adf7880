// Bitmaps and device contexts for the GDI suites (tests/support/gdi_objects.h)
// and the colour table of the engine's 8-bit bitmaps, by their short names.
#pragma once

#include "tests/support/engine_palette.h"
#include "tests/support/gdi_objects.h"

namespace gdi_test {

using testing_support::Bitmap;
using testing_support::BitmapInfo;
using testing_support::DibInfo;
using testing_support::EngineColourTable;
using testing_support::MakeDib;
using testing_support::RowBytes;
using testing_support::SelectedDc;

}  // namespace gdi_test
