#pragma once
// The machinery every enumeration of the application shares: declared order, value names, the
// text form "TypeName.valueName" and reading a value back from its name.
//
// An enumeration is declared with CUTLOOM_ENUM(Type, "TypeName", value, value, ...). Value names
// that are C++ keywords are written with a trailing underscore (auto_); their stored name has none.

#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace cutloom {

template <typename E>
struct EnumTraits;  // specialised by CUTLOOM_ENUM

namespace detail {
constexpr std::string_view enumValueName(std::string_view token) {
    while (!token.empty() && (token.front() == ' ' || token.front() == '\n')) token.remove_prefix(1);
    while (!token.empty() && (token.back() == ' ' || token.back() == '\n')) token.remove_suffix(1);
    if (!token.empty() && token.back() == '_') token.remove_suffix(1);
    return token;
}

// Splits the stringised value list "a, b, c" into its names at compile time.
template <std::size_t N>
constexpr std::array<std::string_view, N> splitEnumNames(std::string_view list) {
    std::array<std::string_view, N> names{};
    std::size_t at = 0;
    for (std::size_t i = 0; i < N; ++i) {
        const std::size_t comma = list.find(',', at);
        const std::size_t end = comma == std::string_view::npos ? list.size() : comma;
        names[i] = enumValueName(list.substr(at, end - at));
        at = end + 1;
    }
    return names;
}

template <typename... T>
constexpr std::size_t countArgs(T... /*values*/) { return sizeof...(T); }
}  // namespace detail

#define CUTLOOM_ENUM(Type, TypeName, ...)                                                              \
    enum class Type { __VA_ARGS__ };                                                                   \
    template <>                                                                                        \
    struct EnumTraits<Type> {                                                                          \
        static constexpr std::string_view typeName = TypeName;                                         \
        static constexpr std::size_t count = [] {                                                      \
            using enum Type;                                                                           \
            return ::cutloom::detail::countArgs(__VA_ARGS__);                                          \
        }();                                                                                           \
        static constexpr std::array<std::string_view, count> names =                                   \
            ::cutloom::detail::splitEnumNames<count>(#__VA_ARGS__);                                    \
        static constexpr std::array<Type, count> values = [] {                                         \
            std::array<Type, count> all{};                                                             \
            for (std::size_t i = 0; i < count; ++i) all[i] = static_cast<Type>(i);                     \
            return all;                                                                                \
        }();                                                                                           \
    };

// All values in declared order.
template <typename E>
constexpr const auto& enumValues() { return EnumTraits<E>::values; }

template <typename E>
constexpr int enumIndex(E value) { return static_cast<int>(value); }

template <typename E>
constexpr std::string_view enumNameView(E value) {
    return EnumTraits<E>::names[static_cast<std::size_t>(value)];
}

// The stored name of a value ("portrait9x16").
template <typename E>
QString enumName(E value) {
    const std::string_view name = enumNameView(value);
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
}

// The enumeration's name as its text forms show it ("ReelAspect", "_Way").
template <typename E>
QString enumTypeName() {
    constexpr std::string_view name = EnumTraits<E>::typeName;
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
}

// The text form: "TypeName.valueName".
template <typename E>
QString enumToString(E value) {
    return enumTypeName<E>() + QLatin1Char('.') + enumName(value);
}

// The first value in declared order whose name is exactly `name`; none when there is none.
template <typename E>
std::optional<E> enumFromName(QStringView name) {
    for (std::size_t i = 0; i < EnumTraits<E>::count; ++i) {
        const std::string_view candidate = EnumTraits<E>::names[i];
        if (name == QLatin1String(candidate.data(), qsizetype(candidate.size()))) {
            return static_cast<E>(i);
        }
    }
    return std::nullopt;
}

// Reading with the reader's own fallback for an unknown or missing name.
template <typename E>
E enumFromName(QStringView name, E fallback) {
    return enumFromName<E>(name).value_or(fallback);
}

}  // namespace cutloom
