/*
 * Lets a page create images from raw pixels, encoded bytes or a file path, and read their pixels
 * or size back. Raw pixels are checked and stored at once, while encoded input goes to a spawned
 * task that reads, decodes, stores and then answers. Each path that succeeds in making an image
 * ends in the resource table of the calling web view and answers with the id, which the read-back
 * commands take. Failures travel as Result values until they become the error response, and the
 * resolver is consumed once on each path.
 */
#include "bridge/image_plugin.hpp"

#include <vector>

#include "base/file_io.hpp"
#include "base/file_system.hpp"
#include "bridge/image_resource.hpp"
#include "platform/image_decode.hpp"

namespace velquora::bridge {
namespace {

using nlohmann::json;

// A byte array argument: JSON numbers 0 to 255 (how the page sends a Uint8Array
// or an array of numbers inside a JSON payload).
base::Result<std::vector<std::uint8_t>> bytes_argument(const InvokeRequest& request, std::string_view command,
                                                       std::string_view key)
{
    auto value = argument<json>(request, command, key);
    if (!value)
        return std::unexpected(value.error());
    // Shared by both refusals below, so a value that is no array and an element out of range give
    // the same error.
    const auto not_bytes = [&] {
        return detail::invalid_args(key, command, "expected an array of numbers from 0 to 255");
    };
    if (!value->is_array())
        return not_bytes();
    std::vector<std::uint8_t> bytes;
    bytes.reserve(value->size());
    for (const auto& item : *value) {
        // The integer test comes first, so 1.0 and \"1\" are refused before any conversion. An
        // unsigned value too large for 64 signed bits turns negative when converted and fails the
        // lower bound: 18446744073709551615 becomes -1.
        if (!item.is_number_integer() || item.get<std::int64_t>() < 0 || item.get<std::int64_t>() > 255)
            return not_bytes();
        bytes.push_back(static_cast<std::uint8_t>(item.get<std::int64_t>()));
    }
    return bytes;
}

base::Result<std::vector<std::uint8_t>> read_image_file(const std::string& text)
{
    const base::Path path(text);
    // Only regular files: a device or a pipe would never end.
    if (!base::is_regular_file(path))
        return base::fail(fmt::runtime(image_not_a_file_text), text);
    // The size is checked before the content is loaded, so an oversized file is refused without
    // filling memory. A file of exactly the limit still passes.
    const auto size = base::file_size(path);
    if (!size)
        return base::fail(fmt::runtime(image_unreadable_text), text, size.error().text());
    if (*size > max_image_file_size)
        return base::fail(fmt::runtime(image_file_too_large_text), text, *size, max_image_file_size);
    auto content = base::read_file(path);
    if (!content)
        return base::fail(fmt::runtime(image_unreadable_text), text, content.error().text());
    return std::vector<std::uint8_t>(content->begin(), content->end());
}

class ImagePlugin final : public CommandPlugin {
  public:
    [[nodiscard]] std::string_view name() const override { return "image"; }

    // Returns true for each command it knows, even when the answer is an error, and false with the
    // resolver untouched for an unknown one. For a decoded image, true only means the work was
    // started.
    bool handle(CommandContext& context, std::string_view command, InvokeRequest& request,
                Resolver& resolver) override
    {
        auto& app = context.app;
        const auto& label = request.target.webview_label;
        if (command == "new") {
            std::move(resolver).resolve(from_rgba(app, label, request));
        } else if (command == "from_bytes" || command == "from_path") {
            // Decoding and file reading run off the UI thread.
            base::Result<std::vector<std::uint8_t>> bytes{};
            std::string path;
            if (command == "from_bytes") {
                bytes = bytes_argument(request, command, "bytes");
            } else if (auto given = argument<std::string>(request, command, "path"); given) {
                path = std::move(*given);
            } else {
                bytes = std::unexpected(given.error());
            }
            // A default-made Result counts as success with an empty vector, so from_path gets past
            // this check with only its path filled in. What stops here is a missing or malformed
            // argument of either command.
            if (!bytes) {
                std::move(resolver).resolve(InvokeResponse::error(bytes.error()));
                return true;
            }
            // The request belongs to the caller, so the label is copied and the bytes, path and
            // resolver are moved into the task. The application is held by reference and must
            // outlive it.
            app.tasks().spawn([&app, label, from_file = command == "from_path", path = std::move(path),
                               bytes = std::move(*bytes), resolver = std::move(resolver)]() mutable {
                auto data = from_file ? read_image_file(path)
                                      : base::Result<std::vector<std::uint8_t>>(std::move(bytes));
                // A read error is passed on as a failed image, so one check below answers both
                // read and decode failures.
                auto image = data ? platform::decode_image(*data)
                                  : base::Result<platform::Icon>(std::unexpected(data.error()));
                if (!image) {
                    std::move(resolver).resolve(InvokeResponse::error(image.error()));
                    return;
                }
                std::move(resolver).resolve(InvokeResponse::json(add(app, label, std::move(*image))));
            });
        } else if (command == "rgba" || command == "size") {
            std::move(resolver).resolve(read_back(app, label, command, request));
        } else {
            return false;
        }
        return true;
    }

  private:
    static shell::ResourceId add(shell::App& app, const std::string& label, platform::Icon image)
    {
        return app.web_view_resources(label).add(std::make_shared<ImageResource>(std::move(image)));
    }

    static InvokeResponse from_rgba(shell::App& app, const std::string& label, const InvokeRequest& request)
    {
        auto rgba = bytes_argument(request, "new", "rgba");
        if (!rgba)
            return InvokeResponse::error(rgba.error());
        auto width = argument<std::uint32_t>(request, "new", "width");
        if (!width)
            return InvokeResponse::error(width.error());
        auto height = argument<std::uint32_t>(request, "new", "height");
        if (!height)
            return InvokeResponse::error(height.error());
        // Without this check a 0x5 image would need 0 bytes, and an empty array would match that
        // size.
        if (*width == 0 || *height == 0)
            return InvokeResponse::error(image_empty_text);
        const auto needed = static_cast<std::uint64_t>(*width) * *height * 4;
        if (rgba->size() != needed)
            return InvokeResponse::error(
                base::format(fmt::runtime(image_rgba_size_text), *width, *height, needed, rgba->size()));
        return InvokeResponse::json(add(app, label, {std::move(*rgba), *width, *height}));
    }

    static InvokeResponse read_back(shell::App& app, const std::string& label, std::string_view command,
                                    const InvokeRequest& request)
    {
        auto rid = argument<shell::ResourceId>(request, command, "rid");
        if (!rid)
            return InvokeResponse::error(rid.error());
        // The lookup uses the caller's label, so an id is only ever resolved in the calling web
        // view's own table.
        auto image = app.web_view_resources(label).get<ImageResource>(*rid);
        if (!image)
            return InvokeResponse::error(image.error());
        if (command == "size")
            return InvokeResponse::json({{"width", (*image)->width()}, {"height", (*image)->height()}});
        const auto& rgba = (*image)->rgba();
        // The pixels are copied out as raw bytes rather than a JSON array, four per pixel, and the
        // stored image stays as it was. A 2x3 image gives 24 bytes.
        return InvokeResponse::raw(std::string(rgba.begin(), rgba.end()));
    }
};

}  // namespace

std::unique_ptr<CommandPlugin> make_image_plugin()
{
    return std::make_unique<ImagePlugin>();
}

}  // namespace velquora::bridge
