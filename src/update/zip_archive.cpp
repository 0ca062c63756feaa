/*
 * Reads a zip archive from its tail: the end record leads to the central directory, and each
 * directory entry is checked against its local header before it is returned as a ZipEntry. A
 * ZipEntryReader then takes one such entry and hands out its bytes in pieces, copying stored data
 * and inflating deflated data. The reader uses the entry's offset and compressed size unchecked,
 * so the entry must come from read_zip_directory over the same bytes. Size and CRC-32 are settled
 * at the end of the data, so content is confirmed once read returns 0 for a non-empty buffer.
 */
#include "update/zip_archive.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include <zlib.h>

#include "base/percent.hpp"

namespace velquora::update {
namespace {

using base::fail;
using base::Result;
using Bytes = std::span<const std::uint8_t>;

constexpr std::string_view kNotZip = "Not a zip archive";
constexpr std::string_view kSeveralDisks = "The update archive spans several disks, which is not supported";

// What is wrong with the archive, and with which entry.
std::unexpected<base::Error> damaged(std::string_view what)
{
    return fail("The update archive is damaged: {}", what);
}
std::unexpected<base::Error> damaged(std::string_view what, std::string_view entry)
{
    return fail("The update archive is damaged: {}: {}", what, entry);
}

// Signatures are written as u32 reads them, lowest byte first: 0x06054b50 is the bytes 50 4B 05
// 06, "PK" and two numbers.
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kEnd64Signature = 0x06064b50;
constexpr std::uint32_t kEnd64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kLocalSignature = 0x04034b50;
// These sizes cover the fixed part of each record; names, extra fields and comments follow it and
// are added from the lengths the record gives.
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kEnd64Size = 56;
constexpr std::size_t kEnd64LocatorSize = 20;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kLocalSize = 30;
// The comment's length is a 16-bit field, which bounds how far before the archive's end the end
// record can start.
constexpr std::size_t kMaxCommentSize = 0xFFFF;

constexpr std::uint16_t kFlagEncrypted = 1U << 0;
constexpr std::uint16_t kFlagUtf8Name = 1U << 11;
constexpr std::uint16_t kMethodStored = 0;
constexpr std::uint16_t kMethodDeflated = 8;
constexpr std::uint16_t kExtraZip64 = 0x0001;
constexpr std::uint16_t kExtraUnicodePath = 0x7075;
constexpr std::uint8_t kSystemUnix = 3;
// File type bits of a Unix mode, in octal as is usual for modes.
constexpr std::uint32_t kUnixTypeMask = 0170000;
constexpr std::uint32_t kUnixSymlink = 0120000;

std::uint16_t u16(Bytes b, std::size_t at)
{
    // Nothing here checks the range: the caller must know that both bytes exist. The bytes 50 4B
    // give 0x4B50.
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}
std::uint32_t u32(Bytes b, std::size_t at)
{
    // The cast comes before the shift because a 16-bit value would be promoted to a signed int,
    // which a set top bit shifted by 16 would overflow.
    return u16(b, at) | static_cast<std::uint32_t>(u16(b, at + 2)) << 16;
}
std::uint64_t u64(Bytes b, std::size_t at)
{
    return u32(b, at) | static_cast<std::uint64_t>(u32(b, at + 4)) << 32;
}
bool has_signature(Bytes b, std::uint64_t at, std::size_t size, std::uint32_t signature)
{
    // The offset may be any 64-bit number from the archive, so it is compared with the size first
    // and the subtraction cannot wrap. With 100 bytes, offset 90 and a 46-byte record, 10 < 46
    // gives false and u32 is not reached.
    return at <= b.size() && b.size() - at >= size && u32(b, static_cast<std::size_t>(at)) == signature;
}
std::string_view text_of(Bytes b)
{
    return {reinterpret_cast<const char*>(b.data()), b.size()};
}

// The upper half of code page 437, which names in archives without the UTF-8
// flag use when they are not UTF-8 already.
constexpr std::array<char16_t, 128> kCodePage437 = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

std::string from_code_page_437(std::string_view raw)
{
    std::string out;
    out.reserve(raw.size() * 2);
    for (const char c : raw) {
        const auto byte = static_cast<unsigned char>(c);
        // ASCII stays as it is and the rest is looked up from 0x80 on: byte 0x82 takes index 2,
        // U+00E9.
        base::append_utf8(out, byte < 0x80 ? char32_t{byte} : char32_t{kCodePage437[byte - 0x80]});
    }
    return out;
}

bool is_utf8(std::string_view text)
{
    // Replacing invalid sequences changes the text if there are any, so an unchanged result means
    // valid UTF-8.
    return base::utf8_replace_invalid(text) == text;
}

// The extra fields of one header, by id.
std::optional<Bytes> extra_field(Bytes extra, std::uint16_t id)
{
    // A field is a 2-byte id, a 2-byte size and that many bytes. The first field with the id wins.
    while (extra.size() >= 4) {
        const std::uint16_t size = u16(extra, 2);
        // A field claiming more bytes than are left ends the search, so the id counts as absent
        // and not as an error.
        if (extra.size() - 4 < size) {
            break;
        }
        if (u16(extra, 0) == id) {
            return extra.subspan(4, size);
        }
        extra = extra.subspan(4 + std::size_t{size});
    }
    return std::nullopt;
}

// A name is UTF-8 when the archive flags it so, when an Info-ZIP Unicode path
// field stands for it, or when it simply is; otherwise it is code page 437.
Result<std::string> entry_name(Bytes raw, std::uint16_t flags, Bytes extra)
{
    const std::string_view text = text_of(raw);
    // The field holds a version byte, the CRC-32 of the header's plain name and the UTF-8 name. A
    // CRC that does not match means the plain name was changed without the field, which is then
    // ignored. The size test must come first, as the version and CRC take five bytes.
    if (const auto unicode = extra_field(extra, kExtraUnicodePath);
        unicode && unicode->size() >= 5 && (*unicode)[0] == 1 &&
        u32(*unicode, 1) == crc32_z(0, raw.data(), raw.size()) && is_utf8(text_of(unicode->subspan(5)))) {
        return std::string(text_of(unicode->subspan(5)));
    }
    // Tested before the flag, so an unflagged UTF-8 name is taken as it is; the flag only decides
    // whether a name that is not UTF-8 is an error or code page 437.
    if (is_utf8(text)) {
        return std::string(text);
    }
    if ((flags & kFlagUtf8Name) != 0) {
        return damaged("a name marked as UTF-8 is not", base::utf8_replace_invalid(text));
    }
    return from_code_page_437(text);
}

// Where the end records place the central directory. Apart from size <= end, which
// read_end_records ensures, the numbers are the archive's claims until read_zip_directory has
// checked them.
struct Directory {
    std::uint64_t entries = 0;
    std::uint64_t size = 0;
    std::uint64_t offset = 0;  // as the archive gives it
    std::uint64_t end = 0;     // where the directory must end: the record after it
};

std::optional<std::size_t> find_end_record(Bytes archive)
{
    if (archive.size() < kEndSize) {
        return std::nullopt;
    }
    const std::size_t last = archive.size() - kEndSize;
    const std::size_t first = last > kMaxCommentSize ? last - kMaxCommentSize : 0;
    // The test compares before it decrements, so the search runs from last down to first inclusive
    // and stops without wrapping even when first is 0.
    for (std::size_t at = last + 1; at-- > first;) {
        // The signature may also occur inside a comment or in data, so the comment length must fit
        // as well. In 122 bytes last is 100; a record at 90 leaves room for a comment of at most
        // 10 bytes. Fewer is accepted, which allows bytes after the archive.
        if (u32(archive, at) == kEndSignature && u16(archive, at + 20) <= last - at) {
            return at;
        }
    }
    return std::nullopt;
}

Result<Directory> read_end_records(Bytes archive)
{
    const auto end = find_end_record(archive);
    if (!end) {
        return fail(kNotZip);
    }
    Directory directory{.entries = u16(archive, *end + 10),
                        .size = u32(archive, *end + 12),
                        .offset = u32(archive, *end + 16),
                        .end = *end};
    // This disk and the directory's first disk must both be 0, and the entries on this disk must
    // be all there are.
    bool one_disk = u16(archive, *end + 4) == 0 && u16(archive, *end + 6) == 0 &&
                    u16(archive, *end + 8) == directory.entries;
    // A field of all ones says that its value did not fit and stands in the zip64 record.
    const bool zip64 =
        directory.entries == 0xFFFF || directory.size == 0xFFFFFFFF || directory.offset == 0xFFFFFFFF;
    if (zip64) {
        const bool located =
            *end >= kEnd64LocatorSize &&
            has_signature(archive, *end - kEnd64LocatorSize, kEnd64LocatorSize, kEnd64LocatorSignature);
        // Without a locator the record offset becomes the archive's size, where no signature can
        // fit, so the check below reports the missing record.
        const std::size_t locator = located ? *end - kEnd64LocatorSize : 0;
        // Bytes put before the archive move the record from where the locator says.
        std::uint64_t record = located ? u64(archive, locator + 8) : archive.size();
        // The second guess is the place directly before the locator, where the record sits when it
        // has no extensible data.
        if (located && !has_signature(archive, record, kEnd64Size, kEnd64Signature) &&
            locator >= kEnd64Size) {
            record = locator - kEnd64Size;
        }
        if (!has_signature(archive, record, kEnd64Size, kEnd64Signature)) {
            return damaged("the zip64 end record is missing");
        }
        const auto at = static_cast<std::size_t>(record);
        // The zip64 values replace all four, the end included: the directory now has to stop at
        // the zip64 record, which comes before the locator and the old end record.
        directory = {.entries = u64(archive, at + 32),
                     .size = u64(archive, at + 40),
                     .offset = u64(archive, at + 48),
                     .end = record};
        // The locator's total number of disks may be 0 or 1; both are taken as a single disk.
        one_disk = u32(archive, locator + 4) == 0 && u32(archive, locator + 16) <= 1 &&
                   u32(archive, at + 16) == 0 && u32(archive, at + 20) == 0 &&
                   u64(archive, at + 24) == directory.entries;
    }
    if (!one_disk) {
        return fail(kSeveralDisks);
    }
    // Keeps end - size from wrapping when read_zip_directory works out the start.
    if (directory.size > directory.end) {
        return damaged("its central directory is larger than the archive");
    }
    return directory;
}

}  // namespace

Result<std::vector<ZipEntry>> read_zip_directory(Bytes archive, std::uint64_t max_entries)
{
    auto found = read_end_records(archive);
    if (!found) {
        return std::unexpected(found.error());
    }
    const Directory& directory = *found;
    if (directory.entries > max_entries) {
        return fail("The update archive holds more than {} entries", max_entries);
    }
    // The directory ends where the end record starts; when that is not where the
    // archive says it starts, bytes were put before the archive (a self-extractor's
    // stub, a marker) and every offset moves by as much.
    const std::uint64_t start = directory.end - directory.size;
    // A start before the stated offset would need a negative shift. An empty directory has no
    // header whose signature could be tested.
    if (start < directory.offset ||
        (directory.entries > 0 && !has_signature(archive, start, kCentralSize, kCentralSignature))) {
        return damaged("its central directory is not where it says");
    }
    // With a directory of 200 bytes ending at 1712 and a stated offset of 1000, the start is 1512
    // and the shift 512, which is added to each local header offset below.
    const std::uint64_t shift = start - directory.offset;
    // An entry takes at least 46 bytes, so 460 bytes hold at most 10. Dividing avoids an
    // overflowing product, and the test bounds the reserve below by real bytes.
    if (directory.entries > directory.size / kCentralSize) {
        return damaged("its central directory is too small for its entries");
    }

    std::vector<ZipEntry> entries;
    entries.reserve(static_cast<std::size_t>(directory.entries));
    Bytes rest = archive.subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(directory.size));
    for (std::uint64_t i = 0; i < directory.entries; ++i) {
        // The lengths are read only when the fixed part is present; otherwise they stay 0 and the
        // entry is refused below.
        const bool whole = rest.size() >= kCentralSize && u32(rest, 0) == kCentralSignature;
        const std::size_t name_size = whole ? u16(rest, 28) : 0;
        const std::size_t extra_size = whole ? u16(rest, 30) : 0;
        const std::size_t header_size = kCentralSize + name_size + extra_size + (whole ? u16(rest, 32) : 0);
        if (!whole || rest.size() < header_size) {
            return damaged("an entry of its central directory is cut short");
        }
        const Bytes raw_name = rest.subspan(kCentralSize, name_size);
        const Bytes extra = rest.subspan(kCentralSize + name_size, extra_size);
        const std::uint16_t flags = u16(rest, 8);
        auto name = entry_name(raw_name, flags, extra);
        if (!name) {
            return std::unexpected(name.error());
        }
        // The upper half of the external attributes is a Unix mode only if the entry was made on
        // Unix: 0120777 masked with 0170000 gives 0120000, a link.
        ZipEntry entry{.name = std::move(*name),
                       .is_unix_symlink =
                           rest[5] == kSystemUnix && ((u32(rest, 38) >> 16) & kUnixTypeMask) == kUnixSymlink,
                       .method = u16(rest, 10),
                       .crc32 = u32(rest, 16),
                       .compressed_size = u32(rest, 20),
                       .size = u32(rest, 24)};
        std::uint64_t local = u32(rest, 42);
        std::uint64_t disk = u16(rest, 34);

        // Zip64 keeps, in this order, the values whose 32-bit fields are all ones.
        if (const auto wide = extra_field(extra, kExtraZip64)) {
            // The position moves only past values that are present, so the order of the widen
            // calls matters. If size and local offset are all ones but the compressed size is not,
            // size takes bytes 0 to 7 and the offset bytes 8 to 15.
            std::size_t at = 0;
            const auto widen = [&](std::uint64_t& value, std::uint64_t all_ones, std::size_t width) {
                if (value != all_ones) {
                    return true;
                }
                if (wide->size() - at < width) {
                    return false;
                }
                value = width == 8 ? u64(*wide, at) : u32(*wide, at);
                at += width;
                return true;
            };
            if (!widen(entry.size, 0xFFFFFFFF, 8) || !widen(entry.compressed_size, 0xFFFFFFFF, 8) ||
                !widen(local, 0xFFFFFFFF, 8) || !widen(disk, 0xFFFF, 4)) {
                return damaged("its zip64 field is cut short", entry.name);
            }
        }
        if (disk != 0) {
            return fail(kSeveralDisks);
        }
        if ((flags & kFlagEncrypted) != 0) {
            return fail("The update archive holds an encrypted entry, which is not supported: {}",
                        entry.name);
        }
        if (entry.method != kMethodStored && entry.method != kMethodDeflated) {
            return fail(
                "The update archive holds an entry compressed with method {}, which is not supported: {}",
                entry.method, entry.name);
        }
        // The reader copies compressed_size bytes of a stored entry and then expects size of them,
        // so a difference could not unpack.
        if (entry.method == kMethodStored && entry.compressed_size != entry.size) {
            return damaged("a stored entry's two sizes differ", entry.name);
        }

        // The local header must name the same entry: readers that go by it would
        // otherwise see another archive than the one checked here.
        local += shift;
        if (!has_signature(archive, local, kLocalSize, kLocalSignature)) {
            return damaged("an entry's local header is missing", entry.name);
        }
        const auto at = static_cast<std::size_t>(local);
        const std::size_t local_name_size = u16(archive, at + 26);
        // The local header's own lengths are used, because its extra field may differ in length
        // from the one in the central directory.
        const std::uint64_t data = local + kLocalSize + local_name_size + u16(archive, at + 28);
        // The first test keeps the subtraction from wrapping. It also makes the reader's subspan
        // valid.
        if (data > archive.size() || archive.size() - data < entry.compressed_size) {
            return damaged("an entry's data lies outside the archive", entry.name);
        }
        if (!std::ranges::equal(archive.subspan(at + kLocalSize, local_name_size), raw_name)) {
            return damaged("an entry's two headers give different names", entry.name);
        }
        entry.data_offset = data;
        entries.push_back(std::move(entry));
        rest = rest.subspan(header_size);
    }
    return entries;
}

struct ZipEntryReader::Inflater {
    // Negative window bits select raw deflate, as zip stores it without zlib's header and trailer.
    // The member initialisers run before this body, so zlib sees a zeroed stream and uses its
    // default allocator.
    Inflater() { ok = inflateInit2(&stream, -MAX_WBITS) == Z_OK; }
    // Harmless after a failed init too: zlib returns an error for a stream without state.
    ~Inflater() { inflateEnd(&stream); }
    // Copying is ruled out because zlib's state belongs to this one stream and would be released
    // twice.
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    z_stream stream{};
    bool ok = false;
    bool ended = false;
};

// Keeps a reference to the entry and a view of the archive, so both must outlive the reader.
ZipEntryReader::ZipEntryReader(Bytes archive, const ZipEntry& entry)
    : entry_(entry), input_(archive.subspan(static_cast<std::size_t>(entry.data_offset),
                                            static_cast<std::size_t>(entry.compressed_size)))
{
    // Some writers give an empty deflated entry no compressed bytes at all.
    if (entry.method == kMethodDeflated && entry.compressed_size > 0) {
        // Without an inflater the empty input takes the copying path, gives 0 bytes and goes to
        // finish, which still requires a declared size and CRC-32 of 0.
        inflater_ = std::make_unique<Inflater>();
    }
}

// Defined here because unique_ptr needs the complete Inflater to delete it.
ZipEntryReader::~ZipEntryReader() = default;

Result<std::size_t> ZipEntryReader::read(std::span<std::uint8_t> out)
{
    // An empty buffer also gets 0, but without the final checks, so callers should pass room for
    // at least one byte.
    if (ended_ || out.empty()) {
        return 0;
    }
    std::size_t count = 0;
    if (inflater_) {
        auto inflated = inflate_into(out);
        if (!inflated) {
            return inflated;
        }
        count = *inflated;
    } else {
        count = std::min(out.size(), input_.size());
        std::copy_n(input_.begin(), count, out.begin());
        input_ = input_.subspan(count);
    }
    if (count == 0) {
        return finish();
    }
    produced_ += count;
    // Checked on every piece, so an entry that inflates far beyond its declared size stops at the
    // first piece that passes it.
    if (produced_ > entry_.size) {
        return damaged("an entry is larger than it says", entry_.name);
    }
    // The CRC is carried from piece to piece; its starting value 0 is the one crc32_z expects.
    crc_ = static_cast<std::uint32_t>(crc32_z(crc_, out.data(), count));
    return count;
}

Result<std::size_t> ZipEntryReader::inflate_into(std::span<std::uint8_t> out)
{
    Inflater& inflater = *inflater_;
    if (!inflater.ok) {
        return fail("Out of memory while unpacking the update archive");
    }
    z_stream& stream = inflater.stream;
    // zlib counts in 32 bits: both sides are handed over a gigabyte at a time.
    constexpr std::size_t kStep = std::size_t{1} << 30;
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(std::min(out.size(), kStep));
    while (stream.avail_out > 0 && !inflater.ended) {
        // New input is given only once zlib has used up the last step; next_in would otherwise
        // skip bytes not yet read.
        if (stream.avail_in == 0 && !input_.empty()) {
            const std::size_t step = std::min(input_.size(), kStep);
            // zlib's pointer is not const by default, but inflate does not write to its input.
            stream.next_in = const_cast<Bytes::value_type*>(input_.data());
            stream.avail_in = static_cast<uInt>(step);
            input_ = input_.subspan(step);
        }
        const uInt before = stream.avail_out;
        const int status = inflate(&stream, Z_NO_FLUSH);
        if (status == Z_STREAM_END) {
            // Remembered so that the next read gets 0 bytes without another inflate call, and goes
            // on to finish.
            inflater.ended = true;
        } else if (status == Z_BUF_ERROR && stream.avail_in == 0 && input_.empty()) {
            return damaged("an entry's compressed data is cut short", entry_.name);
        } else if (status != Z_OK) {
            return damaged("an entry's compressed data is invalid", entry_.name);
        }
        // Input can be consumed without giving output, for example in a block header. The loop
        // then goes on, so a result of 0 means the stream has ended.
        if (stream.avail_out < before) {
            break;  // something to hand back
        }
    }
    return static_cast<std::size_t>(stream.next_out - out.data());
}

Result<std::size_t> ZipEntryReader::finish()
{
    ended_ = true;
    // Only a shortfall can show up here, as read has already refused a surplus.
    if (produced_ != entry_.size) {
        return damaged("an entry is smaller than it says", entry_.name);
    }
    if (crc_ != entry_.crc32) {
        return damaged("an entry fails its CRC check", entry_.name);
    }
    return 0;
}

}  // namespace velquora::update
