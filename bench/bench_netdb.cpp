// Lookups on the SQLite node table: one address across 100k rows, the
// query shape of the directory commands (rows grouped to drop repeats).
#include <netdb/node_table.h>
#include <netdb/sqlite_helper.h>

#include <benchmark/benchmark.h>

#include <boost/filesystem.hpp>

#include <sstream>
#include <string>

namespace {

// Fills a temporary SQLite database through one helper, then opens it again through a second and
// times a lookup with a bound address. CountRow runs for each result row and adds to the int64_t
// behind ctx; it returns 0, the SQLite convention for carrying on. The total becomes the rows
// counter, and the directory is removed after the loop.
int CountRow(void* ctx, int, char**, char**)
{
    ++*static_cast<int64_t*>(ctx);
    return 0;
}

void BM_NodeTableLookupByAddress(benchmark::State& state)
{
    // Each % becomes a random hex digit, so runs at the same time get separate directories.
    const boost::filesystem::path dir = boost::filesystem::temp_directory_path() /
                                        boost::filesystem::unique_path("yelt-bench-netdb-%%%%-%%%%");
    boost::filesystem::create_directories(dir);
    std::ostringstream quiet;
    {
        // This helper lives only in the inner block, so it is gone before the timed one opens the
        // file.
        SQLiteHelper h(quiet);
        if (h.OpenDatabase((dir / "yeltcoin_node.db").string()) != 0 || h.CreateTable(NODE_TABLE_TEXT) != 0) {
            state.SkipWithError("cannot create the node table");
            return;
        }
        // 100k rows: 1000 namespaces of 100 addresses each.
        const int rc = h.Execute(
            "insert into node with recursive n(i) as (select 0 union all select i + 1 from n where i < 99999) "
            "select 'ns' || (i / 100), 'addr' || (i % 1000), 'v' || i, '2026-01-01 00:00:00', i / 100 from n;",
            nullptr, nullptr);
        if (rc != 0) {
            state.SkipWithError("cannot fill the node table");
            return;
        }
    }
    SQLiteHelper h(quiet);
    if (h.OpenDatabase((dir / "yeltcoin_node.db").string()) != 0) {
        state.SkipWithError("cannot open the node table");
        return;
    }
    int64_t rows = 0;
    uint64_t i = 0;
    for (auto _ : state) {
        // Cycles through addr0 to addr999. The fill writes addr5 at i = 5, 1005 and so on up to
        // 99005, which is 100 rows, under ns0, ns10 up to ns990.
        const std::string addr = "addr" + std::to_string(i++ % 1000);
        if (h.QueryRows("select yelt_id, yelt_key, max(yelt_block) from node where yelt_key = ? "
                        "group by yelt_id, yelt_key",
                        {addr}, CountRow, &rows) != 0) {
            state.SkipWithError("query failed");
            break;
        }
    }
    // kAvgIterations divides the total by the number of passes, giving rows per query.
    state.counters["rows"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kAvgIterations);
    boost::system::error_code ec;
    boost::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_NodeTableLookupByAddress)->Unit(benchmark::kMicrosecond);

} // namespace
