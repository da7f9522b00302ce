#pragma once
// A writer of compact JSON text, one value after another, straight into the output: no tree is
// built. The text is what json::dump gives for the tree the same calls would have built (nlohmann's
// shortest round-trip reals with ".0" on whole ones, control characters as \uXXXX in lower case,
// everything else as UTF-8; a lone surrogate becomes '?', as in QString::toUtf8).
//
// The caller gives a well-formed sequence (every begin has its end, a key before every member of an
// object); member names given as plain names are written as they are and must be ASCII without
// characters that need escaping.

#include "app/model/enum_traits.h"
#include "app/model/format_error.h"
#include "app/model/json_io.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringView>

#include <charconv>
#include <concepts>
#include <functional>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <vector>

namespace cutloom::json {

class Writer {
public:
    explicit Writer(qsizetype reserve = 256);
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // The text written so far; the writer is empty afterwards.
    QByteArray take();

    void beginObject() { open('{'); }
    void endObject() { close('}'); }
    void beginArray() { open('['); }
    void endArray() { close(']'); }

    // The name of the next member: a plain ASCII name, or any text (escaped).
    void key(std::string_view name) {
        char* p = room(qsizetype(name.size()) + 4);
        if (comma_) *p++ = ',';
        *p++ = '"';
        std::memcpy(p, name.data(), name.size());
        p += name.size();
        *p++ = '"';
        *p++ = ':';
        pos_ = p;
        comma_ = false;
    }
    void key(QStringView name) {
        separate();
        writeText(name);
        put(':');
        comma_ = false;
    }

    void null() { word("null", 4); }
    void boolean(bool value) { value ? word("true", 4) : word("false", 5); }
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    void integer(T value) {
        separate();
        char* p = room(24);
        pos_ = std::to_chars(p, p + 24, value).ptr;
        comma_ = true;
    }
    // A real; FormatError for one that is not finite (JSON has no form for it).
    void real(double value);
    // A real as a tree dumps it: one that is not finite is null.
    void realOrNull(double value);
    void text(QStringView value) {
        separate();
        writeText(value);
        comma_ = true;
    }
    // A text known to be plain ASCII without characters that need escaping (enumeration names).
    void plainText(std::string_view value) {
        char* p = room(qsizetype(value.size()) + 3);
        if (comma_) *p++ = ',';
        *p++ = '"';
        std::memcpy(p, value.data(), value.size());
        p += value.size();
        *p++ = '"';
        pos_ = p;
        comma_ = true;
    }

    // A member: the key, then the value.
    void field(std::string_view name, bool value) {
        key(name);
        boolean(value);
    }
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    void field(std::string_view name, T value) {
        key(name);
        integer(value);
    }
    void field(std::string_view name, QStringView value) {
        key(name);
        text(value);
    }
    void field(std::string_view name, const QString& value) {
        key(name);
        text(value);
    }
    void field(std::string_view name, double value) = delete;  // a real: realField
    void realField(std::string_view name, double value) {
        key(name);
        real(value);
    }
    void plainField(std::string_view name, std::string_view value) {
        key(name);
        plainText(value);
    }
    template <typename E>
        requires std::is_enum_v<E>
    void enumField(std::string_view name, E value) { plainField(name, enumNameView(value)); }
    // An item that has a `writeJson(Writer&, const T&)` as the member `name`; a list of them as an
    // array.
    template <typename T>
    void member(std::string_view name, const T& item) {
        key(name);
        writeJson(*this, item);
    }
    template <typename List>
    void items(std::string_view name, const List& list) {
        key(name);
        beginArray();
        for (const auto& item : list) writeJson(*this, item);
        endArray();
    }

private:
    char* room(qsizetype bytes) {
        if (end_ - pos_ < bytes) grow(bytes);
        return pos_;
    }
    void grow(qsizetype bytes);
    void put(char c) {
        *room(1) = c;
        ++pos_;
    }
    void separate() {
        if (comma_) put(',');
    }
    void open(char bracket) {
        char* p = room(2);
        if (comma_) *p++ = ',';
        *p++ = bracket;
        pos_ = p;
        comma_ = false;
    }
    void close(char bracket) {
        put(bracket);
        comma_ = true;
    }
    void word(const char* w, qsizetype n) {
        char* p = room(n + 1);
        if (comma_) *p++ = ',';
        std::memcpy(p, w, std::size_t(n));
        pos_ = p + n;
        comma_ = true;
    }
    void writeText(QStringView value);

    QByteArray buffer_;
    char* pos_ = nullptr;
    char* end_ = nullptr;
    bool comma_ = false;  // the next member or element needs a comma before it
};

// How an object written from a list of (key, value) entries holds them, as the tree that took the
// entries one by one held them: one member per key, at the place of its first entry, holding the
// value of its last. The plan gives, for each entry, the entry whose value is written at its place,
// or kRepeated for an entry whose key came before; an empty plan: every key differs.
using MemberPlan = std::vector<std::size_t>;
inline constexpr std::size_t kRepeated = std::size_t(-1);

template <typename Key, typename KeyAt>
MemberPlan planMembers(std::size_t count, KeyAt keyAt) {
    MemberPlan valueOf(count);
    QHash<Key, std::size_t> first;
    first.reserve(qsizetype(count));
    bool repeated = false;
    for (std::size_t i = 0; i < count; ++i) {
        const qsizetype before = first.size();
        std::size_t& earlier = first[keyAt(i)];
        if (first.size() != before) {
            earlier = i;
            valueOf[i] = i;
        } else {
            valueOf[earlier] = i;
            valueOf[i] = kRepeated;
            repeated = true;
        }
    }
    if (!repeated) valueOf.clear();
    return valueOf;
}

// For keys that are texts: the same key is the same UTF-8, so texts with lone surrogates (each
// written as '?') are compared in that form.
MemberPlan planTextMembers(std::size_t count, const std::function<QStringView(std::size_t)>& keyAt);

// Calls `write(keyIndex, valueIndex)` for each member in written order.
template <typename F>
void forEachMember(const MemberPlan& plan, std::size_t count, F write) {
    for (std::size_t i = 0; i < count; ++i) {
        if (plan.empty()) {
            write(i, i);
        } else if (plan[i] != kRepeated) {
            write(i, plan[i]);
        }
    }
}

// An object of (QString, value) entries, each value through `writeValue(writer, value)`, keys
// merged as above.
template <typename Entries, typename WriteValue>
void writeEntries(Writer& out, const Entries& entries, WriteValue writeValue) {
    const MemberPlan plan = entries.size() < 2 ? MemberPlan()
                                               : planTextMembers(entries.size(), [&](std::size_t i) -> QStringView {
                                                     return entries[i].first;
                                                 });
    out.beginObject();
    forEachMember(plan, entries.size(), [&](std::size_t k, std::size_t v) {
        out.key(QStringView(entries[k].first));
        writeValue(out, entries[v].second);
    });
    out.endObject();
}

// A list of items that have a `writeJson(Writer&, const T&)`.
template <typename List>
void writeItems(Writer& out, const List& items) {
    out.beginArray();
    for (const auto& item : items) writeJson(out, item);
    out.endArray();
}

// The tree of such an item, for callers that work on trees: its text, parsed.
template <typename T>
Json treeOf(const T& item) {
    Writer out;
    writeJson(out, item);
    return parse(out.take());
}

}  // namespace cutloom::json
