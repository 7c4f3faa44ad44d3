#include <netdb/sqlite_helper.h>

#include <sqlite3.h>

#include <util/bytetext.h>

#include <cstring>
#include <iostream>

namespace {

const char* ErrorOr(const char* text) { return text ? text : ""; }

} // namespace

SQLiteHelper::SQLiteHelper() : out(std::cout) {}

SQLiteHelper::SQLiteHelper(std::ostream& o) : out(o) {}

SQLiteHelper::~SQLiteHelper() { CloseDatabase(); }

int SQLiteHelper::OpenDatabase(const std::string& path)
{
    if (!closed) CloseDatabase();
    sqlite3* handle = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                             nullptr);
    if (rc != SQLITE_OK) {
        out << "can't open database: " << ErrorOr(handle ? sqlite3_errmsg(handle) : sqlite3_errstr(rc));
        out.flush();
        if (handle) sqlite3_close(handle);
        db = nullptr;
        closed = true;
        return -1;
    }
    db = handle;
    closed = false;
    return 0;
}

int SQLiteHelper::CloseDatabase()
{
    if (closed) return 0;
    if (sqlite3_close(db) != SQLITE_OK) {
        out << "can't close database: " << ErrorOr(sqlite3_errmsg(db));
        out.flush();
        return -1;
    }
    db = nullptr;
    closed = true;
    return 0;
}

bool SQLiteHelper::IsSafeSqlName(const char* text)
{
    if (!text || !*text) return false;
    for (const char* p = text; *p; ++p) {
        char c = *p;
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '_' || c == ' ' || c == ',' || c == '(' || c == ')';
        if (!ok) return false;
    }
    return true;
}

int SQLiteHelper::Run(const char* sql, const std::vector<SQLiteValue>& values,
                      SQLiteRowCallback cb, void* ctx)
{
    errorText.clear();
    if (closed || !db) return SQLITE_MISUSE;
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, &tail);
    if (rc != SQLITE_OK) {
        errorText = ErrorOr(sqlite3_errmsg(db));
        return rc;
    }
    if (!stmt) return SQLITE_OK; // empty text
    // One statement per call: trailing text would run unbound and unseen.
    if (tail) {
        while (*tail == ' ' || *tail == '\n' || *tail == '\t' || *tail == ';') ++tail;
        if (*tail) {
            sqlite3_finalize(stmt);
            errorText = "more than one statement";
            return SQLITE_ERROR;
        }
    }
    if (static_cast<size_t>(sqlite3_bind_parameter_count(stmt)) != values.size()) {
        sqlite3_finalize(stmt);
        errorText = "wrong number of bound values";
        return SQLITE_RANGE;
    }
    for (size_t i = 0; i < values.size(); ++i) {
        int idx = static_cast<int>(i) + 1;
        if (const auto* s = std::get_if<std::string>(&values[i])) {
            rc = sqlite3_bind_text(stmt, idx, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
        } else {
            rc = sqlite3_bind_int64(stmt, idx, std::get<int64_t>(values[i]));
        }
        if (rc != SQLITE_OK) {
            errorText = ErrorOr(sqlite3_errmsg(db));
            sqlite3_finalize(stmt);
            return rc;
        }
    }
    const int ncols = sqlite3_column_count(stmt);
    std::vector<std::string> texts(ncols);
    std::vector<char*> vals(ncols), names(ncols);
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        if (!cb) continue;
        for (int c = 0; c < ncols; ++c) {
            names[c] = const_cast<char*>(sqlite3_column_name(stmt, c));
            if (sqlite3_column_type(stmt, c) == SQLITE_NULL) {
                vals[c] = nullptr;
            } else {
                const unsigned char* t = sqlite3_column_text(stmt, c);
                texts[c].assign(reinterpret_cast<const char*>(t ? t : reinterpret_cast<const unsigned char*>("")),
                                static_cast<size_t>(sqlite3_column_bytes(stmt, c)));
                vals[c] = texts[c].data();
            }
        }
        if (cb(ctx, ncols, vals.data(), names.data()) != 0) {
            sqlite3_finalize(stmt);
            errorText = "query aborted";
            return SQLITE_ABORT;
        }
    }
    if (rc != SQLITE_DONE) {
        errorText = ErrorOr(sqlite3_errmsg(db));
        sqlite3_finalize(stmt);
        return rc;
    }
    sqlite3_finalize(stmt);
    return SQLITE_OK;
}

int SQLiteHelper::CreateTable(const char* table_text)
{
    if (!IsSafeSqlName(table_text)) return -1;
    std::string sql = std::string("create table ") + table_text + ";";
    if (Run(sql.c_str(), {}, nullptr, nullptr) != SQLITE_OK) return -1;
    out << "create table successed." << std::endl;
    return 0;
}

int SQLiteHelper::DropTable(const char* table_name)
{
    if (!IsSafeSqlName(table_name)) {
        errorText.clear();
        out << "drop table failed." << std::endl;
        return -1;
    }
    std::string sql = std::string("drop table ") + table_name + ";";
    if (Run(sql.c_str(), {}, nullptr, nullptr) != SQLITE_OK) {
        out << "drop table failed." << errorText << std::endl;
        return -1;
    }
    out << "drop table successed." << std::endl;
    return 0;
}

int SQLiteHelper::QueryRows(const char* sql, const std::vector<SQLiteValue>& values,
                            SQLiteRowCallback cb, void* ctx)
{
    if (Run(sql, values, cb, ctx) != SQLITE_OK) {
        out << "select operate failed." << errorText << std::endl;
        return -1;
    }
    return 0;
}

int SQLiteHelper::InsertRows(const char* sql, const std::vector<SQLiteValue>& values)
{
    (void)Run("begin transaction;", {}, PrintRowCallback, &out);
    if (Run(sql, values, nullptr, nullptr) != SQLITE_OK) {
        out << "insert operate failed." << errorText << std::endl;
        return -1;
    }
    (void)Run("commit transaction;", {}, PrintRowCallback, &out);
    return 0;
}

int SQLiteHelper::DeleteRows(const char* sql, const std::vector<SQLiteValue>& values)
{
    if (Run(sql, values, nullptr, nullptr) != SQLITE_OK) {
        out << "delete operate failed." << errorText << std::endl;
        return -1;
    }
    out << "delete operate successed." << std::endl;
    return 0;
}

int SQLiteHelper::UpdateRows(const char* sql, const std::vector<SQLiteValue>& values,
                             SQLiteRowCallback cb)
{
    if (Run(sql, values, cb, &out) != SQLITE_OK) {
        out << "update operate failed." << errorText << std::endl;
        return -1;
    }
    out << "update operate successed." << std::endl;
    return 0;
}

int SQLiteHelper::Execute(const char* sql, SQLiteRowCallback cb, void* ctx)
{
    return Run(sql, {}, cb, ctx);
}

int SQLiteHelper::PrintRowCallback(void* ctx, int ncols, char** values, char** /*names*/)
{
    std::ostream& os = ctx ? *static_cast<std::ostream*>(ctx) : std::cout;
    for (int i = 0; i < ncols; ++i) {
        os << (values[i] ? EscapeBytesForLog(values[i]) : std::string("NULL"));
    }
    os << "\n";
    return 0;
}
