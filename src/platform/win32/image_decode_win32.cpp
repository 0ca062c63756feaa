// Decoding through the Windows Imaging Component with the decoder of the one
// format recognised (never the factory's guess from the content), on whatever
// thread calls: it joins the multithreaded apartment for the call when the thread
// has none yet.

#include <algorithm>

#include <windows.h>

#include <wincodec.h>

#include "base/text_format.hpp"
#include "platform/image_decode.hpp"
#include "platform/win32/webview2_com.hpp"

namespace velquora::platform::detail {
namespace {

using win32::webview2::Com;

class ApartmentForCall {
  public:
    ApartmentForCall() : result_(::CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
    ApartmentForCall(const ApartmentForCall&) = delete;
    ApartmentForCall& operator=(const ApartmentForCall&) = delete;
    ~ApartmentForCall()
    {
        // S_FALSE also counts a reference; RPC_E_CHANGED_MODE (an STA thread) does not.
        if (SUCCEEDED(result_))
            ::CoUninitialize();
    }

  private:
    HRESULT result_;
};

std::unexpected<base::Error> failed(std::string_view step, HRESULT result)
{
    return base::fail(fmt::runtime(undecodable_image_text),
                      base::format("{} failed (error 0x{:08X})", step, static_cast<unsigned long>(result)));
}

}  // namespace

base::Result<Icon> decode_with_system_codec(std::span<const std::uint8_t> bytes, ImageFormat format)
{
    const ApartmentForCall apartment;
    Com<IWICImagingFactory> factory;
    HRESULT result = ::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                        IID_IWICImagingFactory, reinterpret_cast<void**>(factory.put()));
    if (FAILED(result))
        return failed("creating the imaging factory", result);

    Com<IWICStream> stream;
    if (result = factory->CreateStream(stream.put()); FAILED(result))
        return failed("creating a stream", result);
    // WIC only reads the buffer; its signature lacks the const.
    if (result =
            stream->InitializeFromMemory(const_cast<BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()));
        FAILED(result))
        return failed("reading the data", result);

    const GUID& container = format == ImageFormat::png ? GUID_ContainerFormatPng : GUID_ContainerFormatIco;
    Com<IWICBitmapDecoder> decoder;
    if (result = factory->CreateDecoder(container, nullptr, decoder.put()); FAILED(result))
        return failed("creating the decoder", result);
    if (result = decoder->Initialize(stream.get(), WICDecodeMetadataCacheOnDemand); FAILED(result))
        return failed("reading the header", result);

    UINT frames = 0;
    if (result = decoder->GetFrameCount(&frames); FAILED(result) || frames == 0)
        return failed("finding a picture", FAILED(result) ? result : E_FAIL);
    // An icon file holds one picture per size: take the largest.
    Com<IWICBitmapFrameDecode> best;
    UINT width = 0;
    UINT height = 0;
    for (UINT i = 0; i < frames; ++i) {
        Com<IWICBitmapFrameDecode> frame;
        UINT w = 0;
        UINT h = 0;
        if (FAILED(decoder->GetFrame(i, frame.put())) || FAILED(frame->GetSize(&w, &h)))
            continue;
        if (!best || static_cast<std::uint64_t>(w) * h > static_cast<std::uint64_t>(width) * height) {
            best = frame;
            width = w;
            height = h;
        }
    }
    if (!best || width == 0 || height == 0)
        return failed("finding a picture", E_FAIL);
    if (width > max_image_side || height > max_image_side)
        return base::fail(fmt::runtime(image_too_large_text), width, height, max_image_side);

    Com<IWICFormatConverter> converter;
    if (result = factory->CreateFormatConverter(converter.put()); FAILED(result))
        return failed("creating a converter", result);
    // Straight BGRA is what every WIC version converts to; the bytes are swapped below.
    if (result = converter->Initialize(best.get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone,
                                       nullptr, 0.0, WICBitmapPaletteTypeCustom);
        FAILED(result))
        return failed("converting the pixels", result);

    Icon image;
    image.width = width;
    image.height = height;
    image.rgba.resize(static_cast<std::size_t>(width) * height * 4);
    if (result = converter->CopyPixels(nullptr, width * 4, static_cast<UINT>(image.rgba.size()),
                                       image.rgba.data());
        FAILED(result))
        return failed("copying the pixels", result);
    for (std::size_t i = 0; i < image.rgba.size(); i += 4)
        std::swap(image.rgba[i], image.rgba[i + 2]);
    return image;
}

}  // namespace velquora::platform::detail
