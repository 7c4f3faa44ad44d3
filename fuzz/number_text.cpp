// Numbers and amounts typed by users and sent by RPC clients.
#include <fuzz/fuzz_targets.h>
#include <fuzz/fuzz_util.h>

#include <cn_utils/cryptonote_basic/cryptonote_format_utils.h>
#include <util/strencodings.h>

#include <string>

using namespace yelt_fuzz;

// Offers the whole input as one text to integer, floating-point, fixed-point, amount and host/port
// parsers in turn. A refusal just skips that parser's checks. An accepted value is mostly compared
// with a wider parser's result, or printed and parsed again, while calls cast to void only have to
// return.
int FuzzNumberText(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    const std::string text(reinterpret_cast<const char*>(data), size);

    int32_t i32 = 0;
    if (TryParseInt32(text, &i32)) {
        FUZZ_CHECK(PassesNumberPrechecks(text));
        // This second parse overwrites i32, so the comparison with wide below also covers the
        // printed form.
        FUZZ_CHECK(TryParseInt32(IntToText(i32), &i32));
        int64_t wide = 0;
        FUZZ_CHECK(TryParseInt64(text, &wide) && wide == i32);
    }
    int64_t i64 = 0;
    if (TryParseInt64(text, &i64)) {
        int64_t back = 0;
        FUZZ_CHECK(TryParseInt64(Int64ToText(i64), &back) && back == i64);
        FUZZ_CHECK(StrToInt64(text) == i64);
    }
    uint32_t u32 = 0;
    if (TryParseUInt32(text, &u32)) {
        uint64_t wide = 0;
        FUZZ_CHECK(TryParseUInt64(text, &wide) && wide == u32);
    }
    uint64_t u64 = 0;
    (void)TryParseUInt64(text, &u64);
    double d = 0;
    (void)TryParseDouble(text, &d);
    (void)CStrToInt64(text.c_str());
    (void)StrToInt(text);

    for (int decimals : {0, 8, 12}) {
        int64_t fixed = 0;
        if (ParseFixedPointText(text, decimals, &fixed)) {
            // Both bounds are exclusive and apply to the scaled integer, whatever the number of
            // decimals: "1.5" at 8 decimals is 150000000.
            FUZZ_CHECK(fixed > -1000000000000000000LL && fixed < 1000000000000000000LL);
        }
    }
    int64_t amount = 0;
    if (ParseFixedPointText(text, 8, &amount)) {
        int64_t back = 0;
        // Values are compared, not texts, since "1.5" and "1.50" are the same amount.
        FUZZ_CHECK(ParseFixedPointText(FormatAmount(amount), 8, &back) && back == amount);
    }

    uint64_t atomic = 0;
    if (ParseCryptoNoteAmount(atomic, text)) {
        uint64_t back = 0;
        FUZZ_CHECK(ParseCryptoNoteAmount(back, PrintMoney(atomic)) && back == atomic);
    }
    int port = 0;
    std::string host;
    SplitHostAndPort(text, port, host);
    return 0;
}
