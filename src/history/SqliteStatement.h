/*
 * Ties a prepared statement and a write transaction to a scope, so that leaving it releases them.
 * A statement is prepared, bound through chained calls and stepped, and its columns are read after
 * a step that returned a row. A failed prepare turns the binds into no-ops and makes the step
 * report an error. A transaction left uncommitted is rolled back by its destructor, unless an
 * outer batch owns it.
 */
#pragma once
// Small RAII helpers over SQLite for the history store's own files.

#include <sqlite3.h>

#include <cstdint>
#include <string>

namespace korvel::history::sqlite {

// One prepared statement, finalised however the caller leaves.
class Statement {
public:
    Statement(sqlite3* db, const char* sql)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
            m_stmt = nullptr;
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return m_stmt != nullptr; }
    Statement& bind(int index, const std::string& text)
    {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller may pass a temporary string.
        if (m_stmt)
            sqlite3_bind_text(m_stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& blob(int index, const std::string& bytes)
    {
        if (m_stmt)
            sqlite3_bind_blob(m_stmt, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // Readies the statement for another run. sqlite3_reset alone keeps the old bindings, so they
    // are cleared to NULL and no value carries over from the last run.
    void reset()
    {
        if (m_stmt) {
            sqlite3_reset(m_stmt);
            sqlite3_clear_bindings(m_stmt);
        }
    }
    Statement& bind(int index, std::int64_t value)
    {
        if (m_stmt)
            sqlite3_bind_int64(m_stmt, index, value);
        return *this;
    }
    Statement& bindIdOrNull(int index, std::int64_t id)
    {
        if (m_stmt) {
            // Zero and negative ids mean no row: 7 is bound as 7, 0 as NULL.
            if (id > 0)
                sqlite3_bind_int64(m_stmt, index, id);
            else
                sqlite3_bind_null(m_stmt, index);
        }
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step() { return m_stmt ? sqlite3_step(m_stmt) : SQLITE_ERROR; }
    std::string text(int column) const
    {
        // The text call goes first because it may convert the value, and the byte count must
        // describe the converted form. A NULL column gives an empty string.
        const unsigned char* t = sqlite3_column_text(m_stmt, column);
        const int n = sqlite3_column_bytes(m_stmt, column);
        return t ? std::string(reinterpret_cast<const char*>(t), static_cast<std::size_t>(n)) : std::string();
    }
    std::int64_t integer(int column) const { return sqlite3_column_int64(m_stmt, column); }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

// BEGIN IMMEDIATE ... COMMIT, rolled back unless committed.
// Inside a batch (BeginBatch) it is the batch's transaction that counts.
class Transaction {
public:
    explicit Transaction(sqlite3* db, bool inBatch = false) : m_db(db), m_inBatch(inBatch)
    {
        // IMMEDIATE takes the write lock at once, so a competing writer makes begun() false here
        // instead of failing a later statement.
        m_open = m_inBatch || sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~Transaction()
    {
        if (m_open && !m_inBatch)
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    bool begun() const { return m_open; }
    bool commit()
    {
        // In a batch this runs no SQL; the outer transaction still decides whether the data stays.
        if (m_inBatch)
            return true;
        if (!m_open)
            return false;
        const bool ok = sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
        // A COMMIT that fails, on a busy database for instance, leaves the transaction marked open
        // so that the destructor rolls it back.
        m_open = !ok;
        return ok;
    }

private:
    sqlite3* m_db;
    bool m_inBatch;
    bool m_open = false;
};

} // namespace korvel::history::sqlite
