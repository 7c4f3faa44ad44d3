/*
 * Exercises `SQLiteHelper` against a real database file in a temporary directory, checking both
 * return codes and the exact text it reports. The helper gets the fixture's string stream at
 * construction, so a test clears that stream before a step whose output it compares as a whole.
 * Query results come back through a row callback that fills a vector owned by the test. The cases
 * run from a missing connection, through bound values, refused statements and transactions, to
 * closing, and one case drives the static row printer alone without a database.
 */
#include <netdb/sqlite_helper.h>

#include <common/test_util.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Has the shape of an SQLite row callback: `ctx` is the caller's `Rows`, and one call appends one
// row. A null column pointer is SQL NULL; it becomes the marker text because a `std::string` can't
// be built from a null pointer, and skipping it would shift the later columns. In SQLite's
// convention a nonzero return stops the query, hence the 0.
int CollectRow(void* ctx, int n, char** values, char**)
{
    auto* rows = static_cast<Rows*>(ctx);
    rows->emplace_back();
    for (int i = 0; i < n; ++i) rows->back().push_back(values[i] ? values[i] : "<null>");
    return 0;
}

class SQLiteHelperTest : public ::testing::Test {
protected:
    yelt_test::TempDir dir;
    // Belongs to the fixture and so outlives the helpers the test bodies create, which may still
    // write to it from their destructors.
    std::ostringstream out;
    std::string Path() const { return (dir.path() / "t.db").string(); }
};

TEST_F(SQLiteHelperTest, OpenInMissingDirectoryFailsAndDestructorClosesNothing)
{
    {
        // The inner block ends the helper's life before the last check, so anything the destructor
        // printed would be seen there.
        SQLiteHelper h(out);
        EXPECT_EQ(h.OpenDatabase((dir.path() / "no" / "such" / "t.db").string()), -1);
        EXPECT_FALSE(h.IsOpen());
        // `rfind(prefix, 0) == 0` is a prefix test. The size check after it demands that some
        // reason follows the fixed words, without tying the test to its wording.
        EXPECT_EQ(out.str().rfind("can't open database: ", 0), 0u) << out.str();
        EXPECT_GT(out.str().size(), std::string("can't open database: ").size());
        out.str("");
        EXPECT_EQ(h.CloseDatabase(), 0);
    }
    EXPECT_EQ(out.str(), "");
}

TEST_F(SQLiteHelperTest, StatementsWithoutConnectionFail)
{
    SQLiteHelper h(out);
    // Without a connection there is no SQLite error text to add, so the message ends right after
    // "failed."; compare the missing table in the next test, where the reason follows.
    EXPECT_EQ(h.QueryRows("select 1", {}, nullptr, nullptr), -1);
    EXPECT_EQ(out.str(), "select operate failed.\n");
    out.str("");
    EXPECT_EQ(h.InsertRows("insert into t values(1)", {}), -1);
    EXPECT_EQ(out.str(), "insert operate failed.\n");
}

TEST_F(SQLiteHelperTest, CreateTwiceAndQueryMissingTable)
{
    SQLiteHelper h(out);
    ASSERT_EQ(h.OpenDatabase(Path()), 0);
    EXPECT_EQ(h.CreateTable("t(a text, b text)"), 0);
    EXPECT_EQ(out.str(), "create table successed.\n");
    out.str("");
    // Creating an existing table fails without a printed line, unlike a failed select, which does
    // report.
    EXPECT_EQ(h.CreateTable("t(a text, b text)"), -1);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(h.QueryRows("select * from missing", {}, nullptr, nullptr), -1);
    EXPECT_EQ(out.str(), "select operate failed.no such table: missing\n");
}

TEST_F(SQLiteHelperTest, BoundValuesStayData)
{
    SQLiteHelper h(out);
    ASSERT_EQ(h.OpenDatabase(Path()), 0);
    ASSERT_EQ(h.CreateTable("t(a text, b integer)"), 0);
    // Text that would end the statement and drop the table if spliced in.
    const std::string hostile = "x'); drop table t; --";
    ASSERT_EQ(h.InsertRows("insert into t values(?, ?)", {hostile, int64_t{-7}}), 0);
    // 1 << 40 is 1099511627776 and needs more than 32 bits. Cut to 32 bits it would be 0, and the
    // `b > 0` query below would miss the row.
    ASSERT_EQ(h.InsertRows("insert into t values(?, ?)", {std::string("plain"), int64_t{1} << 40}), 0);
    Rows rows;
    ASSERT_EQ(h.QueryRows("select a, b from t where a = ?", {hostile}, CollectRow, &rows), 0);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], hostile);
    EXPECT_EQ(rows[0][1], "-7");
    rows.clear();
    // Of the two stored numbers, -7 fails the comparison and 1 << 40 passes, so exactly one row
    // shows that the bound 0 is compared as a number.
    ASSERT_EQ(h.QueryRows("select b from t where b > ?", {int64_t{0}}, CollectRow, &rows), 0);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], "1099511627776");
}

TEST_F(SQLiteHelperTest, RefusesSplicedNamesAndStackedStatements)
{
    SQLiteHelper h(out);
    ASSERT_EQ(h.OpenDatabase(Path()), 0);
    ASSERT_EQ(h.CreateTable("t(a text)"), 0);
    // Every entry has to be refused as a whole: a second statement, a quoted default, a trailing
    // comment, and a stray double quote in the name.
    for (const char* bad : {"u(a text); drop table t", "u(a text default 'x')", "u(a text)--", "", "u\"(a)"}) {
        EXPECT_EQ(h.CreateTable(bad), -1) << bad;
    }
    EXPECT_EQ(h.DropTable("t; drop table t"), -1);
    // A second statement after the first is refused, not run unseen.
    EXPECT_EQ(h.InsertRows("insert into t values(?); drop table t", {std::string("v")}), -1);
    // Too few or too many bound values are refused.
    EXPECT_EQ(h.InsertRows("insert into t values(?)", {}), -1);
    EXPECT_EQ(h.InsertRows("insert into t values(?)", {std::string("a"), std::string("b")}), -1);
    // Drops the messages gathered from the refused calls, so the comparison below sees the final
    // drop alone.
    out.str("");
    EXPECT_EQ(h.DropTable("t"), 0);
    EXPECT_EQ(out.str(), "drop table successed.\n");
}

TEST_F(SQLiteHelperTest, FailedInsertLeavesTransactionThatNextInsertCommits)
{
    SQLiteHelper h(out);
    ASSERT_EQ(h.OpenDatabase(Path()), 0);
    ASSERT_EQ(h.CreateTable("t(a text primary key)"), 0);
    ASSERT_EQ(h.InsertRows("insert into t values(?)", {std::string("a")}), 0);
    // The duplicate key makes this insert fail after the first row was stored. The next insert on
    // the same connection must still work and be kept.
    EXPECT_EQ(h.InsertRows("insert into t values(?)", {std::string("a")}), -1);
    EXPECT_NE(out.str().find("insert operate failed.UNIQUE constraint failed"), std::string::npos) << out.str();
    ASSERT_EQ(h.InsertRows("insert into t values(?)", {std::string("b")}), 0);
    ASSERT_EQ(h.CloseDatabase(), 0);

    // Reading through a second helper after the first has closed shows what reached the file. Rows
    // left in an uncommitted transaction would be gone by now, since SQLite rolls those back on
    // close.
    SQLiteHelper again(out);
    ASSERT_EQ(again.OpenDatabase(Path()), 0);
    Rows rows;
    ASSERT_EQ(again.QueryRows("select a from t order by a", {}, CollectRow, &rows), 0);
    EXPECT_EQ(rows, (Rows{{"a"}, {"b"}}));
}

TEST_F(SQLiteHelperTest, DeleteAndUpdateReport)
{
    SQLiteHelper h(out);
    ASSERT_EQ(h.OpenDatabase(Path()), 0);
    ASSERT_EQ(h.CreateTable("t(a text)"), 0);
    ASSERT_EQ(h.InsertRows("insert into t values(?)", {std::string("a")}), 0);
    out.str("");
    // Values bind to the question marks from left to right: "b" is the new text, "a" the one
    // searched for. The delete below therefore looks for "b".
    EXPECT_EQ(h.UpdateRows("update t set a = ? where a = ?", {std::string("b"), std::string("a")}, nullptr), 0);
    EXPECT_EQ(h.DeleteRows("delete from t where a = ?", {std::string("b")}), 0);
    EXPECT_EQ(h.DeleteRows("delete from nowhere", {}), -1);
    // The stream was cleared once, before the update, so this compares the lines of all three
    // calls in order.
    EXPECT_EQ(out.str(), "update operate successed.\ndelete operate successed.\n"
                         "delete operate failed.no such table: nowhere\n");
    EXPECT_EQ(h.Execute("select 1", nullptr, nullptr), 0);
}

// Columns are printed with nothing between them and a newline ends the row. A null column prints
// as NULL, control and high bytes as \x plus two hex digits (newline becomes \x0a), and a
// backslash is doubled so that it can't be mistaken for the start of an escape. A row without
// columns is just the newline.
TEST(SQLiteHelperPrint, RowsPrintNullAndEscapeRawBytes)
{
    struct Case {
        std::vector<const char*> cols;
        std::string printed;
    };
    const std::vector<Case> cases = {
        {{"a", "b"}, "ab\n"},
        {{"a", nullptr, "c"}, "aNULLc\n"},
        {{"\x01\n\x7f", "\\"}, "\\x01\\x0a\\x7f\\\\\n"},
        {{"\xff"}, "\\xff\n"},
        {{}, "\n"},
    };
    for (const auto& c : cases) {
        std::ostringstream os;
        std::vector<char*> vals;
        // The callback takes `char**`, as SQLite's does, so the constness of the literals is cast
        // away. The null passed for the column names means that printing can't depend on them.
        for (const char* v : c.cols) vals.push_back(const_cast<char*>(v));
        EXPECT_EQ(SQLiteHelper::PrintRowCallback(&os, static_cast<int>(vals.size()), vals.data(), nullptr), 0);
        EXPECT_EQ(os.str(), c.printed);
    }
}

TEST_F(SQLiteHelperTest, CloseThenDestroyClosesOnce)
{
    {
        SQLiteHelper h(out);
        ASSERT_EQ(h.OpenDatabase(Path()), 0);
        EXPECT_EQ(h.CloseDatabase(), 0);
        // Closing again is a harmless success, and the destructor that follows has nothing to
        // report either.
        EXPECT_EQ(h.CloseDatabase(), 0);
        EXPECT_FALSE(h.IsOpen());
    }
    EXPECT_EQ(out.str(), "");
}

} // namespace
