/*
 * Reads a release manifest from JSON and picks out the download for one platform. Parsing fills
 * either the platform map or the top-level URL and signature, never both, and the lookup later
 * uses the presence of the map to tell the two forms apart. Missing top-level fields are accepted
 * while parsing and reported only when an entry is asked for.
 */
#include "update/release_manifest.hpp"

#include "update/json_read.hpp"

namespace velquora::update {
namespace {

namespace jr = json_read;
using base::fail;
using base::Result;

Result<base::Url> read_url(const nlohmann::json& value)
{
    const auto text = jr::string(value);
    if (!text) {
        return std::unexpected(text.error());
    }
    return base::Url::parse(*text);
}

Result<PlatformEntry> read_platform_entry(const nlohmann::json& value)
{
    if (!value.is_object()) {
        return std::unexpected(jr::invalid_type(value, "struct ReleaseManifestPlatform"));
    }
    const auto url_field = value.find("url");
    if (url_field == value.end()) {
        return fail("missing field `url`");
    }
    auto url = read_url(*url_field);
    if (!url) {
        return std::unexpected(url.error());
    }
    auto signature = jr::required_string(value, "signature");
    if (!signature) {
        return std::unexpected(signature.error());
    }
    return PlatformEntry{std::move(*url), std::move(*signature)};
}

}  // namespace

Result<ReleaseManifest> ReleaseManifest::from_json(const nlohmann::json& value)
{
    if (!value.is_object()) {
        return std::unexpected(jr::invalid_type(value, "struct RemoteRelease"));
    }
    ReleaseManifest manifest;

    // "name" stands in for "version". Having both is an error even when they agree, and a null
    // still counts as present, since contains() looks only at the key.
    const auto version_field = value.contains("version") ? value.find("version") : value.find("name");
    if (value.contains("version") && value.contains("name")) {
        return fail("duplicate field `version`");
    }
    if (version_field == value.end()) {
        return fail("missing field `version`");
    }
    const auto version_text = jr::string(*version_field);
    if (!version_text) {
        return std::unexpected(version_text.error());
    }
    std::string_view bare = *version_text;
    // Drops every leading lowercase "v", so "vv1.2.3" is parsed as 1.2.3.
    while (bare.starts_with('v')) {
        bare.remove_prefix(1);
    }
    auto version = base::Version::parse(bare);
    if (!version) {
        return std::unexpected(version.error());
    }
    manifest.version = std::move(*version);

    auto notes = jr::optional_string(value, "notes");
    if (!notes) {
        return std::unexpected(notes.error());
    }
    manifest.notes = std::move(*notes);

    const auto pub_date = jr::optional_string(value, "pub_date");
    if (!pub_date) {
        return std::unexpected(pub_date.error());
    }
    // An absent or null date stays unset, but one that does not parse fails the whole manifest.
    if (*pub_date) {
        auto date = base::parse_rfc3339(**pub_date);
        if (!date) {
            return fail("invalid value for `pub_date`: {}", date.error().text());
        }
        manifest.pub_date = *date;
    }

    // A null "platforms" counts as absent and selects the top-level form. When the map is there,
    // the top-level "url" and "signature" are not even read.
    if (const nlohmann::json* platforms = jr::member(value, "platforms")) {
        if (!platforms->is_object()) {
            return std::unexpected(jr::invalid_type(*platforms, "a map"));
        }
        // Set before the loop so that an empty object still counts as the static form; entry_for
        // then reports the platform as not found instead of a missing `url`.
        manifest.platforms.emplace();
        for (const auto& [key, entry_value] : platforms->items()) {
            // Every entry must be valid: a bad one for another platform fails the manifest too.
            auto entry = read_platform_entry(entry_value);
            if (!entry) {
                return std::unexpected(entry.error());
            }
            manifest.platforms->emplace(key, std::move(*entry));
        }
    } else {
        if (const nlohmann::json* url = jr::member(value, "url")) {
            auto parsed = read_url(*url);
            if (!parsed) {
                return std::unexpected(parsed.error());
            }
            manifest.url = std::move(*parsed);
        }
        auto signature = jr::optional_string(value, "signature");
        if (!signature) {
            return std::unexpected(signature.error());
        }
        manifest.signature = std::move(*signature);
    }
    return manifest;
}

Result<PlatformEntry> ReleaseManifest::entry_for(std::string_view platform_key) const
{
    if (platforms) {
        // The map's std::less<> ordering allows this lookup by string_view without building a
        // string.
        const auto found = platforms->find(platform_key);
        if (found == platforms->end()) {
            return fail("the platform `{}` was not found on the response `platforms` object", platform_key);
        }
        return found->second;
    }
    if (!url) {
        return fail("the `url` field was not set on the updater response");
    }
    if (!signature) {
        return fail("the `signature` field was not set on the updater response");
    }
    return PlatformEntry{*url, *signature};
}

}  // namespace velquora::update
