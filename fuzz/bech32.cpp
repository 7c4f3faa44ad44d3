// Bech32 texts and the witness addresses built on them.
#include <fuzz/fuzz_targets.h>
#include <fuzz/fuzz_util.h>

#include <script/bech32.h>

#include <string>

using namespace yelt_fuzz;

// Checks that whatever decodes also encodes back to the input in lower case, first as plain Bech32
// and then as a witness address under the decoded prefix. An empty prefix means decoding failed;
// then there must be no values and no address either.
int FuzzBech32(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto [hrp, values] = Bech32Decode(text);
    if (hrp.empty()) {
        FUZZ_CHECK(values.empty());
        FUZZ_CHECK(std::holds_alternative<CNoDestination>(ParseWitnessAddress("yc", text)));
        return 0;
    }
    FUZZ_CHECK(size <= MAX_BECH32_TEXT_LENGTH);
    for (uint8_t v : values) FUZZ_CHECK(v < 32);
    FUZZ_CHECK(Bech32Encode(hrp, values) == Lower(text));

    const CTxDestination destination = ParseWitnessAddress(hrp, text);
    if (!std::holds_alternative<CNoDestination>(destination)) {
        FUZZ_CHECK(FormatWitnessAddress(hrp, destination) == Lower(text));
    }
    return 0;
}
