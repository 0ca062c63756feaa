/*
 * Signs small packages with generated key pairs and checks which signature and key texts the
 * verifier accepts, and with which exact error text it refuses the rest. The fixture makes one
 * scratch folder and two key pairs for the suite; the tests sign through it and get manifest-style
 * base64 fields back. One test runs whole packages through both signing modes. The other takes a
 * good field, decodes it, edits one line or byte, encodes it again and passes it to the verifier,
 * so a refusal comes from the edit and not from a broken outer encoding.
 */
#include "update/minisign.hpp"

#include <functional>

#include <gtest/gtest.h>

#include "base/base64.hpp"
#include "test_support.hpp"

namespace {

using velquora::base::base64::decode_to_string;
using velquora::base::base64::encode;
using velquora::test::bytes_of;
using velquora::test::MinisignKeys;
using velquora::test::ScratchDir;
using velquora::test::write_file;
using velquora::update::PackageVerifier;
using velquora::update::verify_package;

// Holds the key pairs as static state because they are made once for the suite. Tests read the
// keys but share one package file, so a signature must be taken from it before the next call to
// signed_field overwrites it.
class Minisign : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        // The folder comes first, since both key pairs are written into it. The two names keep
        // their files apart.
        dir_ = new ScratchDir();
        keys_ = new MinisignKeys(dir_->path(), "publisher");
        other_keys_ = new MinisignKeys(dir_->path(), "stranger");
    }
    static void TearDownTestSuite()
    {
        // Reverse order of creation: the folder goes last, after the keys that were given its
        // path.
        delete other_keys_;
        delete keys_;
        delete dir_;
    }

    // Writes `content` as a package and returns its signature as a manifest carries it.
    static std::string signed_field(const std::string& content, bool legacy,
                                    const MinisignKeys& keys = *keys_)
    {
        // Each call reuses this file name. That is fine because the signature is returned as text
        // and the tests verify against the content in memory, not against the file.
        const auto file = *dir_ / "package.bin";
        write_file(file, content);
        return encode(keys.sign(file, legacy));
    }

    // The whole key file is encoded, comment line included. Its key line is base64 already, so the
    // setting has two layers of it.
    static std::string key_setting() { return encode(keys_->public_key_file()); }

    // Pointers, so that nothing is built before SetUpTestSuite runs. The default argument of
    // signed_field dereferences keys_ at the time of the call, which is valid only between set-up
    // and tear-down.
    static ScratchDir* dir_;
    static MinisignKeys* keys_;
    static MinisignKeys* other_keys_;
};
ScratchDir* Minisign::dir_ = nullptr;
MinisignKeys* Minisign::keys_ = nullptr;
MinisignKeys* Minisign::other_keys_ = nullptr;

TEST_F(Minisign, AcceptsPackagesSignedByMinisignInBothModes)
{
    // 3 MiB and 17 bytes, 3145745 in all, so the size is no round multiple of a power-of-two
    // block.
    std::string large(3 * 1024 * 1024 + 17, '\0');
    for (std::size_t i = 0; i < large.size(); ++i) {
        // Since 251 is prime, the pattern runs through 251 different values before it repeats: 0,
        // 131, 11 (262 - 251), and so on. Swapped or skipped blocks of a power-of-two size would
        // therefore change the content.
        large[i] = static_cast<char>(i * 131 % 251);
    }
    // Both modes run over an empty, a short and a large package, six combinations in all. The
    // empty one shows that zero bytes can be signed and verified too.
    for (const bool legacy : {false, true}) {
        for (const std::string& content : {std::string(), std::string("update package\n"), large}) {
            const auto field = signed_field(content, legacy);
            const auto verifier = PackageVerifier::create(field, key_setting());
            ASSERT_TRUE(verifier.has_value()) << verifier.error().text();
            // The mode is read from the signature itself; the caller never passes it to the
            // verifier.
            EXPECT_EQ(verifier->prehashed(), !legacy);
            const auto result = verifier->verify(bytes_of(content));
            EXPECT_TRUE(result.has_value())
                << "legacy=" << legacy << " size=" << content.size() << ": " << result.error().text();
            // Any change to the package is caught, whichever form was signed.
            std::string changed = content + "x";
            // The same verifier is used a second time, so a successful check must not leave state
            // behind that affects the next. For the empty package the changed content is just "x".
            EXPECT_EQ(verifier->verify(bytes_of(changed)).error().text(),
                      "The signature verification failed");
        }
    }
}

// Edits the decoded signature text of a manifest field and encodes it again.
std::string edit_signature(const std::string& field, const std::function<void(std::string&)>& change)
{
    // The field must be valid base64, as the result is dereferenced unchecked. The fields passed
    // in come from signed_field.
    std::string text = *decode_to_string(field);
    change(text);
    return encode(text);
}

// Lines count from 0 and the text must have the one asked for. In a signature, 0 is the untrusted
// comment, 1 the signature, 2 the trusted comment and 3 the global signature.
std::string replace_line(std::string text, std::size_t index,
                         const std::function<std::string(std::string)>& change)
{
    std::size_t start = 0;
    for (std::size_t i = 0; i < index; ++i) {
        start = text.find('\n', start) + 1;
    }
    // The line feed stays outside the replaced range. In "a\nbb\nc\n" index 1 gives start 2 and
    // end 4, so only "bb" is handed to the change. For a last line without a line feed, end is
    // npos and the range runs to the end of the text.
    const std::size_t end = text.find('\n', start);
    const std::string line = text.substr(start, end - start);
    return text.replace(start, end - start, change(line));
}

// Changes one byte of a base64 line's content and encodes it again.
std::string change_byte(const std::string& line, std::size_t offset, char value)
{
    // The byte count stays the same, so the edited line passes length checks and fails later, on
    // its meaning. The offset counts decoded bytes, not base64 characters, and must lie inside
    // them.
    std::string bytes = *decode_to_string(line);
    bytes[offset] = value;
    return encode(bytes);
}

TEST_F(Minisign, RefusesEveryTamperingWithItsOwnMessage)
{
    const std::string package = "the release's installer";
    const std::string good = signed_field(package, false);
    const std::string legacy = signed_field(package, true);
    const std::string foreign = signed_field(package, false, *other_keys_);

    // One row of the table: the signature field and key setting to pass in, and the full error
    // text expected.
    struct Case {
        std::string name;
        std::string field;
        std::string key;
        std::string message;  // empty: accepted
    };
    const std::string key = key_setting();
    // The signature text without its outer base64, for the row that passes it where an encoded
    // field belongs.
    const std::string raw_text = *decode_to_string(good);
    // The order of checks shows in the messages. Raw text stops at the outer base64: "untrusted"
    // fills offsets 0 to 8, so the space, character 32, is at offset 9. The two fields that are
    // not UTF-8 are valid base64 and fail one step later. For three lines, the search for a line
    // feed starts before the final one, so "a\nb\nc\nd\n" is cut to "a\nb\nc\n".
    const Case cases[] = {
        {"untouched", good, key, ""},
        {"windows line ends",
         edit_signature(good,
                        [](std::string& t) {
                            // After the insert at p the line feed sits at p + 1, so the search
                            // resumes at p + 2. From p + 1 it would find the same line feed again
                            // and never end.
                            for (std::size_t p = t.find('\n'); p != std::string::npos;
                                 p = t.find('\n', p + 2)) {
                                t.insert(p, "\r");
                            }
                        }),
         key, ""},
        {"no final line feed", edit_signature(good, [](std::string& t) { t.pop_back(); }), key, ""},
        {"key file with windows line ends", good,
         encode(replace_line(*decode_to_string(key), 0, [](std::string l) { return l + "\r"; })), ""},
        {"trusted comment changed",
         edit_signature(
             good, [](std::string& t) { t = replace_line(t, 2, [](std::string l) { return l + "!"; }); }),
         key, "The signature verification failed"},
        {"global signature changed",
         edit_signature(good,
                        [](std::string& t) {
                            t = replace_line(t, 3, [](std::string l) { return change_byte(l, 5, 1); });
                        }),
         key, "The signature verification failed"},
        {"legacy bytes claimed as prehashed",
         edit_signature(legacy,
                        [](std::string& t) {
                            // Byte 1 is the second letter of the algorithm: "Ed" marks a signature
                            // over the package itself, "ED" one over its hash. With the letter
                            // switched, the verifier checks the hash against a signature made over
                            // the plain bytes.
                            t = replace_line(t, 1, [](std::string l) { return change_byte(l, 1, 'D'); });
                        }),
         key, "The signature verification failed"},
        {"other key pair", foreign, key,
         "The signature was created with a different key than the one provided"},
        // The key identifier is compared before any cryptography: a signature from another
        // key with a broken global signature still reports the mismatch.
        {"other key pair, broken global signature",
         edit_signature(foreign,
                        [](std::string& t) {
                            t = replace_line(t, 3, [](std::string l) { return change_byte(l, 0, 0); });
                        }),
         key, "The signature was created with a different key than the one provided"},
        {"capital T",
         edit_signature(good,
                        [](std::string& t) {
                            // The prefix "trusted comment: " is matched with its case, so the line
                            // is refused as malformed before its signature matters.
                            t = replace_line(t, 2, [](std::string l) {
                                l[0] = 'T';
                                return l;
                            });
                        }),
         key, "Invalid encoding in minisign data"},
        {"no trusted comment prefix",
         edit_signature(
             good, [](std::string& t) { t = replace_line(t, 2, [](std::string) { return "timestamp:1"; }); }),
         key, "Invalid encoding in minisign data"},
        {"three lines only",
         edit_signature(good, [](std::string& t) { t = t.substr(0, t.rfind('\n', t.size() - 2) + 1); }), key,
         "Invalid encoding in minisign data"},
        {"signature line too short",
         edit_signature(
             good,
             [](std::string& t) { t = replace_line(t, 1, [](std::string) { return encode("EDabc"); }); }),
         key, "Invalid encoding in minisign data"},
        {"signature line not base64",
         edit_signature(
             good, [](std::string& t) { t = replace_line(t, 1, [](std::string l) { return l + " "; }); }),
         key, "Invalid encoding in minisign data"},
        {"unknown signature algorithm",
         edit_signature(good,
                        [](std::string& t) {
                            // "Ex" is neither of the two known algorithms. The length is still
                            // right, so the error names the algorithm and not the encoding.
                            t = replace_line(t, 1, [](std::string l) { return change_byte(l, 1, 'x'); });
                        }),
         key, "This signature algorithm is not supported by this implementation"},
        {"unknown key algorithm", good,
         encode(
             replace_line(*decode_to_string(key), 1, [](std::string l) { return change_byte(l, 0, 'X'); })),
         "This signature algorithm is not supported by this implementation"},
        {"key file of one line", good, encode("untrusted comment: minisign public key\n"),
         "Invalid encoding in minisign data"},
        {"raw signature text", raw_text, key, "Invalid symbol 32, offset 9."},
        {"raw key text", good, *decode_to_string(key), "Invalid symbol 32, offset 9."},
        {"signature not UTF-8", "/w==", key,
         "The signature /w== could not be decoded, please check if it is a valid base64 string. The "
         "signature must "
         "be the contents of the `.sig` file generated by the Shell bundler, as a string."},
        {"key not UTF-8", good, "wMA=",
         "The signature wMA= could not be decoded, please check if it is a valid base64 string. The "
         "signature must "
         "be the contents of the `.sig` file generated by the Shell bundler, as a string."},
    };
    for (const auto& c : cases) {
        const auto result = verify_package(bytes_of(package), c.field, c.key);
        if (c.message.empty()) {
            EXPECT_TRUE(result.has_value()) << c.name << ": " << result.error().text();
        } else {
            // Stops the test at a wrongly accepted row, because the next line reads an error that
            // would not exist.
            ASSERT_FALSE(result.has_value()) << c.name;
            EXPECT_EQ(result.error().text(), c.message) << c.name;
        }
    }
}

}  // namespace
