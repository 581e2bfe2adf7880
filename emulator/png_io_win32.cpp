// The Windows half of png_io.h, through the Windows Imaging Component: the
// MinGW toolchain comes without libpng, and every Windows (and Wine) has a
// PNG codec of its own.
#include <io.h>
#include <wincodec.h>
#include <windows.h>

#include <algorithm>
#include <cstring>

#include "emulator/exclusive_file.h"
#include "emulator/png_io.h"

namespace emulator {

namespace {

// Owns one COM reference.
template <typename T>
class ComRef {
  public:
    ComRef() = default;
    ~ComRef() {
        if (pointer_ != nullptr) pointer_->Release();
    }
    ComRef(const ComRef &) = delete;
    ComRef &operator=(const ComRef &) = delete;

    // For calls that hand back a new reference. The pointer is overwritten without a Release, so
    // use it only on an empty ComRef.
    T **out() { return &pointer_; }
    T *get() const { return pointer_; }
    T *operator->() const { return pointer_; }

  private:
    T *pointer_ = nullptr;
};

// COM for the calling thread for as long as it lives, unless the thread has
// it already (in whatever apartment).
class ComScope {
  public:
    ComScope() {
        HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        // S_FALSE, for a thread already initialised in the same mode, is a success too and needs
        // its own CoUninitialize. A thread in another apartment mode gives a failure code; COM is
        // then usable but not ours to close.
        owned_ = SUCCEEDED(result);
    }
    ~ComScope() {
        if (owned_) CoUninitialize();
    }
    ComScope(const ComScope &) = delete;
    ComScope &operator=(const ComScope &) = delete;

  private:
    bool owned_ = false;
};

// Converts from the ANSI code page, the one the A-suffixed file calls take by default. The length
// of -1 makes the count include the terminating zero: "a.png" gives 6, and the final resize brings
// it to 5. A failed conversion gives an empty string.
std::wstring Wide(const std::string &text) {
    int length = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    if (length <= 0) return std::wstring();
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), length);
    wide.resize(static_cast<size_t>(length) - 1);
    return wide;
}

bool MakeFactory(ComRef<IWICImagingFactory> *factory) {
    return SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IWICImagingFactory,
                                      reinterpret_cast<void **>(factory->out())));
}

// The codec takes any image format; the libpng half reads PNG files only,
// and so does this one.
bool HasPngSignature(const std::string &path) {
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    unsigned char head[8] = {};
    DWORD read = 0;
    // A file shorter than eight bytes reads successfully but with a smaller count, so the count is
    // tested before the bytes are compared.
    bool matches = ReadFile(file, head, sizeof head, &read, nullptr) && read == sizeof head &&
                   std::memcmp(head, kSignature, sizeof head) == 0;
    CloseHandle(file);
    return matches;
}

// Turns RGB into BGR in place, and back again if applied twice: 1, 2, 3 becomes 3, 2, 1. An
// incomplete pixel at the end is left alone.
void SwapRedAndBlue(std::vector<uint8_t> *pixels) {
    for (size_t i = 0; i + 2 < pixels->size(); i += 3) std::swap((*pixels)[i], (*pixels)[i + 2]);
}

// Wine's converter reaches 32-bit BGRA from every PNG colour type, 24-bit
// BGR from some only, so reading goes through BGRA; alpha is dropped, as the
// libpng half does.
std::vector<uint8_t> DropAlpha(const std::vector<uint8_t> &bgra) {
    // Reorders as it drops: the BGRA bytes 1, 2, 3, 255 come out as RGB 3, 2, 1.
    std::vector<uint8_t> rgb;
    rgb.reserve(bgra.size() / 4 * 3);
    for (size_t i = 0; i + 3 < bgra.size(); i += 4) {
        rgb.push_back(bgra[i + 2]);
        rgb.push_back(bgra[i + 1]);
        rgb.push_back(bgra[i]);
    }
    return rgb;
}

// Into memory: the file is then written through a descriptor of a file
// made new (exclusive_file.h), which the codec's own file stream cannot be.
bool Encode(IWICImagingFactory *factory, int width, int height, std::vector<uint8_t> bgr,
            std::vector<uint8_t> *bytes) {
    // Locals are released in reverse order, so the encoder and its frame go before the streams
    // they write to.
    ComRef<IStream> memory;
    ComRef<IWICStream> stream;
    ComRef<IWICBitmapEncoder> encoder;
    ComRef<IWICBitmapFrameEncode> frame;
    ComRef<IPropertyBag2> options;
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    UINT stride = static_cast<UINT>(width) * 3;
    // Each step needs the object made by the one before, and the first failure stops the chain.
    // TRUE ties the memory block to the stream, which frees it on its last Release. SetPixelFormat
    // may put a different format in its argument when the encoder lacks the requested one, hence
    // the comparison: the pixels passed below are laid out as BGR.
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, memory.out())) ||
        FAILED(factory->CreateStream(stream.out())) ||
        FAILED(stream->InitializeFromIStream(memory.get())) ||
        FAILED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.out())) ||
        FAILED(encoder->Initialize(stream.get(), WICBitmapEncoderNoCache)) ||
        FAILED(encoder->CreateNewFrame(frame.out(), options.out())) ||
        FAILED(frame->Initialize(options.get())) ||
        FAILED(frame->SetSize(static_cast<UINT>(width), static_cast<UINT>(height))) ||
        FAILED(frame->SetPixelFormat(&format)) || format != GUID_WICPixelFormat24bppBGR) {
        return false;
    }
    // Rows are packed without padding, so the stride is exactly width * 3. The frame has to be
    // committed before the encoder; only after both is the PNG complete in memory.
    if (FAILED(frame->WritePixels(static_cast<UINT>(height), stride, static_cast<UINT>(bgr.size()),
                                  bgr.data())) ||
        FAILED(frame->Commit()) || FAILED(encoder->Commit())) {
        return false;
    }
    HGLOBAL global = nullptr;
    // The size comes from the stream because the global block may be allocated larger than the
    // data written to it.
    STATSTG status = {};
    if (FAILED(GetHGlobalFromStream(memory.get(), &global)) ||
        FAILED(memory->Stat(&status, STATFLAG_NONAME))) {
        return false;
    }
    const auto size = static_cast<size_t>(status.cbSize.QuadPart);
    const void *data = GlobalLock(global);
    if (data == nullptr) return false;
    const auto *first = static_cast<const uint8_t *>(data);
    // Copied out while the block is locked, since the block goes away with the stream on return.
    bytes->assign(first, first + size);
    GlobalUnlock(global);
    return true;
}

bool WriteAll(int descriptor, const std::vector<uint8_t> &bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // _write may take fewer bytes than offered, so the loop goes on from what was accepted.
        // Pieces are at most 1048576 bytes, which keeps the count well inside the int result;
        // 2500000 bytes need at least three calls.
        const int wrote =
            _write(descriptor, bytes.data() + done,
                   static_cast<unsigned>(std::min<size_t>(bytes.size() - done, 1 << 20)));
        // Zero counts as failure too, otherwise a write that makes no progress would loop forever.
        if (wrote <= 0) return false;
        done += static_cast<size_t>(wrote);
    }
    return true;
}

}  // namespace

bool WritePngRgb(const std::string &path, int width, int height, const std::vector<uint8_t> &rgb) {
    size_t size = static_cast<size_t>(width) * height * 3;
    // The size is used only after both dimensions are known to be positive; a negative one would
    // have wrapped in the unsigned product.
    if (width <= 0 || height <= 0 || rgb.size() < size) return false;
    // Declared before the ComRef objects so that it is destroyed after them: interfaces must be
    // released before CoUninitialize.
    ComScope com;
    ComRef<IWICImagingFactory> factory;
    if (!MakeFactory(&factory)) return false;
    // Takes only the bytes the image needs, as the caller's buffer may be longer, and leaves the
    // caller's pixels unswapped.
    std::vector<uint8_t> bgr(rgb.begin(), rgb.begin() + static_cast<ptrdiff_t>(size));
    SwapRedAndBlue(&bgr);
    std::vector<uint8_t> bytes;
    if (!Encode(factory.get(), width, height, std::move(bgr), &bytes)) return false;
    // A new file under a name no one foresees: nothing planted beside `path`
    // is followed or truncated.
    const ExclusiveFile made = CreateExclusiveFile(path + ".partial-");
    if (made.descriptor < 0) return false;
    const std::string &temporary = made.path;
    bool written = WriteAll(made.descriptor, bytes);
    // The close comes first in the expression so that it happens even after a failed write. The
    // file must be closed before it is moved or deleted, and an error on closing also keeps the
    // target from being replaced.
    written = CloseDescriptor(made.descriptor) && written;
    if (!written || !MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileA(temporary.c_str());
        return false;
    }
    return true;
}

bool ReadPngRgb(const std::string &path, RgbImage *image) {
    if (!HasPngSignature(path)) return false;
    ComScope com;
    ComRef<IWICImagingFactory> factory;
    ComRef<IWICBitmapDecoder> decoder;
    ComRef<IWICBitmapFrameDecode> frame;
    ComRef<IWICBitmapSource> converted;
    UINT width = 0;
    UINT height = 0;
    // Only the first frame is decoded. The conversion to BGRA fixes the layout at four bytes a
    // pixel, whatever the file stores.
    if (!MakeFactory(&factory) ||
        FAILED(factory->CreateDecoderFromFilename(Wide(path).c_str(), nullptr, GENERIC_READ,
                                                  WICDecodeMetadataCacheOnDemand, decoder.out())) ||
        FAILED(decoder->GetFrame(0, frame.out())) ||
        FAILED(
            WICConvertBitmapSource(GUID_WICPixelFormat32bppBGRA, frame.get(), converted.out())) ||
        FAILED(converted->GetSize(&width, &height))) {
        return false;
    }
    // With both sides at the limit the buffer is 16384 * 16384 * 4 = 1073741824 bytes, which still
    // fits the UINT that CopyPixels takes.
    if (width == 0 || height == 0 || width > 16384 || height > 16384) return false;
    std::vector<uint8_t> bgra(static_cast<size_t>(width) * height * 4);
    // The null rectangle asks for the whole image.
    if (FAILED(converted->CopyPixels(nullptr, width * 4, static_cast<UINT>(bgra.size()),
                                     bgra.data()))) {
        return false;
    }
    // The caller's image is first touched here, so a failed read leaves it as it was.
    image->width = static_cast<int>(width);
    image->height = static_cast<int>(height);
    image->rgb = DropAlpha(bgra);
    return true;
}

}  // namespace emulator
