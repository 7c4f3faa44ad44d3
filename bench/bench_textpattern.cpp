// Matching caller patterns against key-value keys (yelt_filter). The hostile
// pattern's cost grows with the key length only; the backtracking engine the
// filter used before never returns on it, so it runs here on a benign
// pattern for comparison.
#include <util/text_pattern.h>

#include <benchmark/benchmark.h>

#include <regex>
#include <string>

namespace {

void BM_TextPatternHostileSearch(benchmark::State& state)
{
    const auto pattern = CTextPattern::Compile("(a*)*b", PatternText::Bytes);
    const std::string key(static_cast<size_t>(state.range(0)), 'a');
    for (auto _ : state) benchmark::DoNotOptimize(pattern->FoundIn(key));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_TextPatternHostileSearch)->Arg(40)->Arg(255)->Arg(4096);

const char* const BENIGN_PATTERN = "^node/[0-9]+\\.[0-9]+$";
const std::string BENIGN_KEY = "node/10.25";

void BM_TextPatternBenignSearch(benchmark::State& state)
{
    const auto pattern = CTextPattern::Compile(BENIGN_PATTERN, PatternText::Bytes);
    for (auto _ : state) benchmark::DoNotOptimize(pattern->FoundIn(BENIGN_KEY));
}
BENCHMARK(BM_TextPatternBenignSearch);

void BM_StdRegexBenignSearch(benchmark::State& state)
{
    const std::regex pattern(BENIGN_PATTERN, std::regex::ECMAScript);
    for (auto _ : state) benchmark::DoNotOptimize(std::regex_search(BENIGN_KEY, pattern));
}
BENCHMARK(BM_StdRegexBenignSearch);

// A pattern of the longest length the filter accepts (256 characters).
void BM_TextPatternCompileLongest(benchmark::State& state)
{
    std::string text;
    while (text.size() + 8 <= 256) text += "(ab|cd)*";
    for (auto _ : state) benchmark::DoNotOptimize(CTextPattern::Compile(text, PatternText::Bytes));
}
BENCHMARK(BM_TextPatternCompileLongest);

} // namespace
