// One connection to a SQLite database file, used from one thread only.
//
// Reports go to the helper's output stream (standard output unless a test
// passes its own), never to the debug log: short fixed messages followed by
// SQLite's own error text. Every failure is the -1 result; nothing throws,
// and the helper stays usable after a failed statement.
//
// Safety: request and chain data never become SQL text. Statements that carry
// data use "?" placeholders and a list of SQLiteValue bound in order. The
// operations that splice a table or column name into SQL (CreateTable,
// DropTable) take constant text only and refuse any character outside
// letters, digits, '_', ' ', ',', '(' and ')', so a name can never carry a
// quote, a semicolon or a comment.
#ifndef YELT_NETDB_SQLITE_HELPER_H
#define YELT_NETDB_SQLITE_HELPER_H

#include <cstdint>
#include <iosfwd>
#include <string>
#include <variant>
#include <vector>

struct sqlite3;

// One value bound to a placeholder: text (any bytes) or a 64-bit integer.
using SQLiteValue = std::variant<std::string, int64_t>;

// Row callback in SQLite's one-step form: context, column count, column texts
// (null for NULL), column names. Returning non-zero stops the statement.
using SQLiteRowCallback = int (*)(void* ctx, int ncols, char** values, char** names);

class SQLiteHelper {
public:
    SQLiteHelper();
    explicit SQLiteHelper(std::ostream& out);
    virtual ~SQLiteHelper();
    SQLiteHelper(const SQLiteHelper&) = delete;
    SQLiteHelper& operator=(const SQLiteHelper&) = delete;

    // Opens (creating when missing) the file for reading and writing.
    // 0 on success; -1 after printing "can't open database: " + error.
    [[nodiscard]] int OpenDatabase(const std::string& path);
    // 0 when closed or already closed; -1 when the close failed.
    int CloseDatabase();
    [[nodiscard]] bool IsOpen() const { return !closed; }

    // "create table " + text + ";" where text is a constant name and column
    // list. -1 (printing nothing) on failure or a refused character.
    [[nodiscard]] int CreateTable(const char* table_text);
    // "drop table " + name + ";".
    [[nodiscard]] int DropTable(const char* table_name);

    // Runs a SELECT with bound values; the callback sees each row.
    [[nodiscard]] int QueryRows(const char* sql, const std::vector<SQLiteValue>& values,
                                SQLiteRowCallback cb, void* ctx);
    // Runs an INSERT (or any write) with bound values inside
    // "begin transaction;" … "commit transaction;". On failure the
    // transaction is left open, so a later InsertRows commits it.
    [[nodiscard]] int InsertRows(const char* sql, const std::vector<SQLiteValue>& values);
    [[nodiscard]] int DeleteRows(const char* sql, const std::vector<SQLiteValue>& values);
    [[nodiscard]] int UpdateRows(const char* sql, const std::vector<SQLiteValue>& values,
                                 SQLiteRowCallback cb);
    // Runs constant SQL text without bound values; SQLite's result code.
    int Execute(const char* sql, SQLiteRowCallback cb, void* ctx);

    // The error text of the last failed statement ("" when none).
    [[nodiscard]] std::string LastError() const { return errorText; }

    // Prints each column's text (escaped, "NULL" for none) with nothing
    // between them, then "\n"; ctx is the std::ostream to print on.
    static int PrintRowCallback(void* ctx, int ncols, char** values, char** names);

    // True when text holds only the characters a constant name or column
    // list may hold.
    [[nodiscard]] static bool IsSafeSqlName(const char* text);

private:
    // Prepares sql, binds values, steps through every row calling cb.
    // Returns a SQLite result code and sets errorText.
    int Run(const char* sql, const std::vector<SQLiteValue>& values, SQLiteRowCallback cb,
            void* ctx);

    sqlite3* db = nullptr;
    std::string errorText;
    bool closed = true;
    std::ostream& out;
};

#endif
