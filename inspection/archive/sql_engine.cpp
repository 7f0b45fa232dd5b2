/*
 * Supplies the fallback bulk insert: Bulk() builds one parameterised statement, and the object it
 * returns gathers a row's values in column order and runs them through the engine at End().
 */
#include "inspection/archive/sql_engine.h"

namespace ombrix::inspection::archive {

namespace {

// The bulk path of an engine without one of its own: one INSERT a row.
class RowByRow final : public BulkInsert {
public:
    RowByRow(SqlEngine& engine, std::string sql) : engine_(engine), sql_(std::move(sql)) {}

    void Null() override { row_.push_back(SqlValue::Null()); }
    void Integer(int64_t value) override { row_.push_back(SqlValue::Int(value)); }
    void Real(double value) override { row_.push_back(SqlValue::Real(value)); }
    void Text(std::string_view value) override { row_.push_back(SqlValue::Text(std::string(value))); }
    bool End(std::string& reason) override {
        const bool stored = engine_.Run(sql_, row_, nullptr, reason);
        // Cleared after a failure too, so the next row's values start again at the first
        // parameter.
        row_.clear();
        return stored;
    }
    // Nothing is held back to flush, since End() has already run each row.
    bool Finish(std::string&) override { return true; }

private:
    // Borrowed, so the engine must outlive this object.
    SqlEngine& engine_;
    std::string sql_;
    std::vector<SqlValue> row_;
};

}  // namespace

std::unique_ptr<BulkInsert> SqlEngine::Bulk(std::string_view table,
                                            const std::vector<std::string_view>& columns,
                                            std::string&) {
    std::string sql = "INSERT INTO " + std::string(table) + " (";
    std::string marks;
    // Table t with columns a and b gives "INSERT INTO t (a, b) VALUES (?, ?)".
    for (size_t i = 0; i < columns.size(); ++i) {
        sql += (i ? ", " : "") + std::string(columns[i]);
        marks += i ? ", ?" : "?";
    }
    sql += ") VALUES (" + marks + ")";
    return std::make_unique<RowByRow>(*this, std::move(sql));
}

}  // namespace ombrix::inspection::archive
