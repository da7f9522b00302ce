#pragma once
// Values that cross between the typed layer and SQLite: one SQL value, an ordered column map (what
// an insert or update writes), a result row (keyed by result column name), and the optional value
// of a change-set field.

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace cutloom {

// One SQL value: NULL, a 64-bit integer, a real or a text.
class SqlValue {
public:
    enum class Type { Null, Integer, Real, Text };

    SqlValue() = default;
    SqlValue(std::nullptr_t) {}
    SqlValue(qint64 v) : v_(v) {}
    SqlValue(int v) : v_(qint64(v)) {}
    SqlValue(double v) : v_(v) {}
    SqlValue(QString v) : v_(std::move(v)) {}
    SqlValue(bool) = delete;  // flags are written as 1 / 0 explicitly
    SqlValue(const char*) = delete;

    Type type() const { return Type(v_.index()); }
    bool isNull() const { return v_.index() == 0; }
    qint64 integer() const { return std::get<qint64>(v_); }
    double real() const { return std::get<double>(v_); }
    const QString& text() const { return std::get<QString>(v_); }
    // Debug / text form: NULL, the number, or the text.
    QString toString() const;

    bool operator==(const SqlValue& other) const = default;

private:
    std::variant<std::monostate, qint64, double, QString> v_;
};

size_t qHash(const SqlValue& value, size_t seed = 0);

// SQL column name -> value, in the order the columns were added.
using ColumnMap = QList<QPair<QString, SqlValue>>;
// One result row: result column name ("id", or "reels.id" in joined queries) -> value. The rows of
// one result share their column names, so a row costs little more than its values.
class SqlRow {
public:
    using Names = QHash<QString, int>;
    SqlRow() = default;
    SqlRow(std::shared_ptr<const Names> names, QList<SqlValue> values)
        : names_(std::move(names)), values_(std::move(values)) {}

    // The value under `name`, or nullptr when the row has no such column.
    const SqlValue* find(const QString& name) const;
    // The value under `name`; NULL when there is none.
    SqlValue value(const QString& name) const;
    bool contains(const QString& name) const { return find(name) != nullptr; }
    // Sets or adds a column (copies the shared names when it adds one).
    void insert(const QString& name, SqlValue value);
    qsizetype size() const { return values_.size(); }

private:
    std::shared_ptr<const Names> names_;
    QList<SqlValue> values_;
};

// The optional value of one change-set field: absent (the column is not touched), present with a
// value, or present as NULL.
template <class T>
class Value {
public:
    Value() = default;
    Value(T v) : state_(State::Present), value_(std::move(v)) {}
    // From anything T is made from ("text" for a Value<QString>, 5 for a Value<qint64>).
    template <class U>
        requires(std::is_constructible_v<T, U &&> && !std::is_same_v<std::decay_t<U>, Value> &&
                 !std::is_same_v<std::decay_t<U>, T> && !std::is_same_v<std::decay_t<U>, std::nullopt_t>)
    Value(U&& v) : Value(T(std::forward<U>(v))) {}
    static Value absent() { return Value(); }
    static Value null() {
        Value v;
        v.state_ = State::Null;
        return v;
    }
    // nullopt gives a present NULL.
    static Value fromOptional(std::optional<T> v) { return v ? Value(std::move(*v)) : null(); }

    bool present() const { return state_ != State::Absent; }
    bool isNull() const { return state_ == State::Null; }
    bool hasValue() const { return state_ == State::Present; }
    const T& value() const { return *value_; }

    bool operator==(const Value& other) const { return state_ == other.state_ && value_ == other.value_; }

private:
    enum class State { Absent, Null, Present };
    State state_ = State::Absent;
    std::optional<T> value_;
};

}  // namespace cutloom
