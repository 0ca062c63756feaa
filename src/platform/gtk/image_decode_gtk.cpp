// Decoding through gdk-pixbuf's loader for the one format recognised, fed in
// pieces so that an image whose header announces an oversized picture is given up
// before its pixels are decoded.

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <memory>

#include <fmt/core.h>

#include "platform/image_decode.hpp"

namespace velquora::platform::detail {
namespace {

struct Unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};

// Filled by size_prepared while the loader parses; stays 0 by 0, which does not count as
// oversized, until the header has been read.
struct Announced {
    int width = 0;
    int height = 0;
};

void size_prepared(GdkPixbufLoader*, int width, int height, gpointer data)
{
    auto* announced = static_cast<Announced*>(data);
    announced->width = width;
    announced->height = height;
}

// A side equal to max_image_side is still accepted.
bool oversized(const Announced& size)
{
    return size.width > static_cast<int>(max_image_side) || size.height > static_cast<int>(max_image_side);
}

// Takes ownership of the error, which may be null. The message is copied first because freeing the
// error frees it too.
std::unexpected<base::Error> failed(GError* error)
{
    std::string reason = error != nullptr ? error->message : "unknown error";
    if (error != nullptr)
        g_error_free(error);
    return base::fail(fmt::runtime(undecodable_image_text), reason);
}

}  // namespace

base::Result<Icon> decode_with_system_codec(std::span<const std::uint8_t> bytes, ImageFormat format)
{
    GError* error = nullptr;
    // Naming the type keeps the loader from guessing another format from the bytes.
    const std::unique_ptr<GdkPixbufLoader, Unref> loader(
        gdk_pixbuf_loader_new_with_type(format == ImageFormat::png ? "png" : "ico", &error));
    if (!loader)
        return failed(error);
    Announced announced;
    g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(size_prepared), &announced);

    constexpr std::size_t piece = 64 * 1024;
    // For 150000 bytes the writes are 65536, 65536 and 18928. Empty input skips the loop and is
    // judged when the loader closes.
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        const auto count = std::min(piece, bytes.size() - at);
        if (!gdk_pixbuf_loader_write(loader.get(), bytes.data() + at, count, &error)) {
            // A loader must be closed before its last reference goes. The null argument drops any
            // second error, so the first one is reported.
            gdk_pixbuf_loader_close(loader.get(), nullptr);
            return failed(error);
        }
        // Checked after each piece, since the header may be completed by any of them.
        if (oversized(announced)) {
            gdk_pixbuf_loader_close(loader.get(), nullptr);
            return base::fail(fmt::runtime(image_too_large_text), announced.width, announced.height,
                              max_image_side);
        }
    }
    // Closing marks the end of the data, so a picture cut short can still fail here.
    if (!gdk_pixbuf_loader_close(loader.get(), &error))
        return failed(error);

    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());  // owned by the loader
    if (pixbuf == nullptr)
        return base::fail(fmt::runtime(undecodable_image_text), "no picture in the data");
    const int width = gdk_pixbuf_get_width(pixbuf);
    const int height = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    // The copy below reads one byte per channel with red, green and blue first, so only 8-bit RGB
    // with or without alpha may pass.
    if (width <= 0 || height <= 0 || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 ||
        gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB || (channels != 3 && channels != 4))
        return base::fail(fmt::runtime(undecodable_image_text), "an unexpected pixel layout");
    // The finished picture is measured too, before its size determines the allocation.
    if (oversized({width, height}))
        return base::fail(fmt::runtime(image_too_large_text), width, height, max_image_side);

    Icon image;
    image.width = static_cast<std::uint32_t>(width);
    image.height = static_cast<std::uint32_t>(height);
    // Widened before multiplying, so the product is not computed in int.
    image.rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
    // Rows may be padded: three RGB pixels take 9 bytes, but with a stride of 12 the second row
    // starts at byte 12.
    const auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf));
    auto* out = image.rgba.data();
    for (int y = 0; y < height; ++y) {
        const guchar* row = pixels + static_cast<std::size_t>(y) * stride;
        for (int x = 0; x < width; ++x, out += 4) {
            const guchar* pixel = row + static_cast<std::size_t>(x) * static_cast<std::size_t>(channels);
            out[0] = pixel[0];
            out[1] = pixel[1];
            out[2] = pixel[2];
            // Without an alpha channel each pixel becomes fully opaque.
            out[3] = channels == 4 ? pixel[3] : 0xff;
        }
    }
    return image;
}

}  // namespace velquora::platform::detail
