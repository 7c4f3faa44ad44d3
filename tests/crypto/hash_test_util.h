// Shared helpers for the hash tests: reading the published messages and
// feeding a message to a hasher in pieces of awkward sizes.
#ifndef YELT_TESTS_CRYPTO_HASH_TEST_UTIL_H
#define YELT_TESTS_CRYPTO_HASH_TEST_UTIL_H

#include <common/test_util.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace hash_test {

// The message of one published vector: message_hex, or a byte or text
// repeated repeat_count times.
inline std::vector<uint8_t> MessageOf(const UniValue& v)
{
    if (v.exists("message_hex")) return yelt_test::FromHex(v["message_hex"].get_str());
    std::vector<uint8_t> unit;
    if (v.exists("repeat_byte_hex")) {
        unit = yelt_test::FromHex(v["repeat_byte_hex"].get_str());
    } else {
        const std::string& s = v["repeat_ascii"].get_str();
        unit.assign(s.begin(), s.end());
    }
    const int64_t count = v["repeat_count"].get_int64();
    std::vector<uint8_t> msg;
    msg.reserve(unit.size() * count);
    for (int64_t i = 0; i < count; ++i) msg.insert(msg.end(), unit.begin(), unit.end());
    return msg;
}

// Piece sizes around the 64- and 128-byte block edges; 0 is an empty update.
inline std::vector<size_t> PieceSizes() { return {0, 1, 55, 56, 63, 64, 65, 127, 128, 129}; }

// Ways of cutting a message: each size on its own (with an empty update after
// every piece), and all sizes mixed, forwards and backwards.
inline std::vector<std::vector<size_t>> FeedPatterns()
{
    std::vector<std::vector<size_t>> out;
    for (size_t s : PieceSizes()) {
        if (s != 0) out.push_back({s, 0});
    }
    std::vector<size_t> mixed = PieceSizes();
    out.push_back(mixed);
    std::reverse(mixed.begin(), mixed.end());
    out.push_back(mixed);
    return out;
}

inline std::string PatternName(const std::vector<size_t>& pattern)
{
    std::string s = "pieces";
    for (size_t n : pattern) s += " " + std::to_string(n);
    return s;
}

// Calls update(ptr, n) over msg, cycling through the pattern's sizes.
template <typename UpdateFn>
void FeedInPieces(const std::vector<uint8_t>& msg, const std::vector<size_t>& pattern, UpdateFn&& update)
{
    if (msg.empty()) update(msg.data(), 0);
    size_t pos = 0;
    for (size_t i = 0; pos < msg.size(); ++i) {
        const size_t n = std::min(pattern[i % pattern.size()], msg.size() - pos);
        update(msg.data() + pos, n);
        pos += n;
    }
}

// Digest of msg by a context with Update/Finish, fed whole or in pieces.
template <typename Ctx>
std::string Digest(const std::vector<uint8_t>& msg)
{
    uint8_t out[Ctx::OUTPUT_SIZE];
    Ctx().Update(msg.data(), msg.size()).Finish(out);
    return yelt_test::ToHex(out, sizeof(out));
}

template <typename Ctx>
std::string DigestInPieces(const std::vector<uint8_t>& msg, const std::vector<size_t>& pattern)
{
    Ctx ctx;
    FeedInPieces(msg, pattern, [&](const uint8_t* p, size_t n) { ctx.Update(p, n); });
    uint8_t out[Ctx::OUTPUT_SIZE];
    ctx.Finish(out);
    return yelt_test::ToHex(out, sizeof(out));
}

// Checks every published vector of `file` (optionally only those whose
// "algorithm" is `algorithm`), whole and in every feeding pattern.
template <typename Ctx>
void CheckPublishedVectors(const std::string& file, const std::string& algorithm = "")
{
    const UniValue data = yelt_test::ReadJsonData(file);
    const UniValue& vectors = data["vectors"];
    size_t checked = 0;
    for (size_t i = 0; i < vectors.size(); ++i) {
        const UniValue& v = vectors[i];
        if (!algorithm.empty() && v["algorithm"].get_str() != algorithm) continue;
        const std::vector<uint8_t> msg = MessageOf(v);
        const std::string want = v["digest"].get_str();
        SCOPED_TRACE(file + " vector " + std::to_string(i) + ", " + std::to_string(msg.size()) + " bytes");
        EXPECT_EQ(Digest<Ctx>(msg), want);
        for (const auto& pattern : FeedPatterns()) {
            EXPECT_EQ(DigestInPieces<Ctx>(msg, pattern), want) << PatternName(pattern);
        }
        ++checked;
    }
    EXPECT_GT(checked, 0u) << "no vectors found in " << file;
}

// A context reset after Finish must hash like a new one, and a copy taken
// mid-message must finish like the original.
template <typename Ctx>
void CheckResetAndCopy()
{
    const std::vector<uint8_t> first(200, 0x5a);
    std::vector<uint8_t> second(130);
    for (size_t i = 0; i < second.size(); ++i) second[i] = uint8_t(i * 7 + 1);

    Ctx ctx;
    uint8_t out[Ctx::OUTPUT_SIZE];
    ctx.Update(first.data(), 77);
    Ctx copy = ctx;
    ctx.Update(first.data() + 77, first.size() - 77).Finish(out);
    EXPECT_EQ(yelt_test::ToHex(out, sizeof(out)), Digest<Ctx>(first));
    copy.Update(first.data() + 77, first.size() - 77).Finish(out);
    EXPECT_EQ(yelt_test::ToHex(out, sizeof(out)), Digest<Ctx>(first));

    ctx.Reset().Update(second.data(), second.size()).Finish(out);
    EXPECT_EQ(yelt_test::ToHex(out, sizeof(out)), Digest<Ctx>(second));
}

// Plain base58 decoding (no checksum handling), used to reach the hashes
// inside the published extended keys. Throws on a character outside the alphabet.
inline std::vector<uint8_t> DecodeBase58(const std::string& text)
{
    static const std::string alphabet = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
    std::vector<uint8_t> num; // big-endian
    for (char ch : text) {
        const size_t digit = alphabet.find(ch);
        if (digit == std::string::npos) throw std::invalid_argument("not base58");
        unsigned carry = unsigned(digit);
        for (auto it = num.rbegin(); it != num.rend(); ++it) {
            carry += 58u * *it;
            *it = uint8_t(carry);
            carry >>= 8;
        }
        for (; carry; carry >>= 8) num.insert(num.begin(), uint8_t(carry));
    }
    size_t zeros = 0;
    while (zeros < text.size() && text[zeros] == '1') ++zeros;
    num.insert(num.begin(), zeros, 0);
    return num;
}

// The decoded 82-byte extended keys of the published BIP32 vectors, by chain
// name ("m", "m/0H", ...), in file order.
inline std::vector<std::pair<std::string, std::vector<uint8_t>>> Bip32ExtendedKeys(const char* kind)
{
    const UniValue data = yelt_test::ReadJsonData("bip32.json");
    std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
    for (size_t i = 0; i < data["vectors"].size(); ++i) {
        const UniValue& chains = data["vectors"][i]["chains"];
        for (size_t j = 0; j < chains.size(); ++j) {
            out.emplace_back(chains[j]["chain"].get_str(), DecodeBase58(chains[j][kind].get_str()));
        }
    }
    return out;
}

} // namespace hash_test

#endif // YELT_TESTS_CRYPTO_HASH_TEST_UTIL_H
