/*
 * Gives one SQL value its text form and hash, and a result row its access by column name. A row
 * keeps its values in a list and finds them through a shared, read-only map from name to position.
 * Adding a column therefore gives the row a map of its own.
 */
#include "app/data/sql_value.h"

#include <QLocale>

namespace cutloom {

QString SqlValue::toString() const {
    switch (type()) {
    case Type::Null: return QStringLiteral("NULL");
    case Type::Integer: return QString::number(integer());
    // The shortest digits that read back as the same double: 0.1 gives "0.1".
    case Type::Real: return QString::number(real(), 'g', QLocale::FloatingPointShortest);
    case Type::Text: return text();
    }
    return {};
}

size_t qHash(const SqlValue& value, size_t seed) {
    switch (value.type()) {
    case SqlValue::Type::Null: return seed;
    case SqlValue::Type::Integer: return ::qHash(value.integer(), seed);
    case SqlValue::Type::Real: return ::qHash(value.real(), seed);
    case SqlValue::Type::Text: return ::qHash(value.text(), seed);
    }
    return seed;
}

const SqlValue* SqlRow::find(const QString& name) const {
    if (!names_) {
        return nullptr;
    }
    const auto it = names_->constFind(name);
    return it == names_->constEnd() ? nullptr : &values_.at(*it);
}

SqlValue SqlRow::value(const QString& name) const {
    const SqlValue* v = find(name);
    return v ? *v : SqlValue();
}

void SqlRow::insert(const QString& name, SqlValue value) {
    if (names_) {
        const auto it = names_->constFind(name);
        if (it != names_->constEnd()) {
            // The position stays the same, so the name map can remain shared with other rows.
            values_[*it] = std::move(value);
            return;
        }
    }
    auto names = names_ ? std::make_shared<Names>(*names_) : std::make_shared<Names>();
    // The size before the append is the new position: with three values stored, the name maps to
    // 3.
    names->insert(name, int(values_.size()));
    values_.append(std::move(value));
    names_ = std::move(names);
}

}  // namespace cutloom
