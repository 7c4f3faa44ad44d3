// The GUI's amount text and payment URIs: every amount shown in a table or
// a status line is formatted, and every amount field edit is parsed.
#include <qt/corvynunits.h>
#include <qt/guiutil.h>
#include <qt/sendcoinsrecipient.h>

#include <benchmark/benchmark.h>

#include <QString>

namespace {

void BM_GuiFormatAmount(benchmark::State& state)
{
    const auto grouping = static_cast<CorvynUnits::GroupingMode>(state.range(0));
    // With eight decimals this is 1234567.89012345 coins, long enough for the grouping modes to
    // differ.
    CAmount amount = 123456789012345;
    for (auto _ : state) {
        QString text = CorvynUnits::formatAmount(CorvynUnits::UnitCoin, amount, true, grouping);
        benchmark::DoNotOptimize(text);
        // Changes the last digits, so no two passes format the same amount.
        amount += 7;
    }
}
BENCHMARK(BM_GuiFormatAmount)->Arg(CorvynUnits::GroupNever)->Arg(CorvynUnits::GroupAlways);

void BM_GuiParseAmount(benchmark::State& state)
{
    // The three escaped bytes are a thin space (U+2009) in UTF-8, used as the group separator. The
    // literal is split because the digits after \x89 would otherwise be read as part of the
    // escape.
    const QString text = QString::fromUtf8("1\xE2\x80\x89" "234\xE2\x80\x89" "567.89012345");
    for (auto _ : state) {
        CAmount out = 0;
        benchmark::DoNotOptimize(CorvynUnits::parseAmount(CorvynUnits::UnitCoin, text, &out));
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_GuiParseAmount);

void BM_GuiParsePaymentUri(benchmark::State& state)
{
    // The label decodes to "Café & bar"; its ampersand is written %26 because a bare one would end
    // the field.
    const QString uri = QStringLiteral(
        "yeltcoin:YbSwrdKm9wCcP2gfQvJzQf1YNuzZ5YwS7c?amount=12.5&label=Caf%C3%A9%20%26%20bar&message=Order%207");
    for (auto _ : state) {
        // A new recipient for each pass, so no field carries over from the last parse.
        SendCoinsRecipient recipient;
        benchmark::DoNotOptimize(GUIUtil::parsePaymentURI(uri, &recipient));
        benchmark::DoNotOptimize(recipient);
    }
}
BENCHMARK(BM_GuiParsePaymentUri);

void BM_GuiFormatPaymentUri(benchmark::State& state)
{
    SendCoinsRecipient recipient;
    recipient.address = QStringLiteral("YbSwrdKm9wCcP2gfQvJzQf1YNuzZ5YwS7c");
    // 12.5 coins at eight decimals. The label's space, ampersand and accented letter exercise the
    // escaping.
    recipient.amount = 1250000000;
    recipient.label = QString::fromUtf8("Caf\xC3\xA9 & bar");
    recipient.message = QStringLiteral("Order 7");
    for (auto _ : state) {
        QString uri = GUIUtil::formatPaymentURI(recipient);
        benchmark::DoNotOptimize(uri);
    }
}
BENCHMARK(BM_GuiFormatPaymentUri);

} // namespace
