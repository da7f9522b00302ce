#include "app/model/json_tree.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

namespace cutloom::json {

namespace {
// Builds the tree nlohmann's own parser builds, from its reading events, with fewer copies: texts
// and keys are moved in rather than copied, and each object's and array's list is made at its final
// size when it closes, rather than grown (and its members moved) one value at a time. A key given
// twice keeps its first place and takes its last value, as there.
class TreeBuilder {
public:
    Json take() { return std::move(root_); }

    bool null() { return add(Json(nullptr)); }
    bool boolean(bool value) { return add(Json(value)); }
    bool number_integer(Json::number_integer_t value) { return add(Json(value)); }
    bool number_unsigned(Json::number_unsigned_t value) { return add(Json(value)); }
    bool number_float(Json::number_float_t value, const std::string&) { return add(Json(value)); }
    bool string(std::string& value) { return add(Json(std::move(value))); }
    bool binary(Json::binary_t& value) { return add(Json::binary(std::move(value))); }
    bool start_object(std::size_t) {
        open_.push_back({values_.size(), keys_.size()});
        return true;
    }
    bool key(std::string& name) {
        keys_.push_back(std::move(name));
        return true;
    }
    bool end_object();
    bool start_array(std::size_t) {
        open_.push_back({values_.size(), kArray});
        return true;
    }
    bool end_array();
    template <class Exception>
    bool parse_error(std::size_t, const std::string&, const Exception& error) {
        throw error;
    }

private:
    static constexpr std::size_t kArray = std::size_t(-1);
    struct Open {
        std::size_t firstValue;
        std::size_t firstKey;  // kArray for an array
    };
    bool add(Json&& value) {
        if (open_.empty()) {
            root_ = std::move(value);
        } else {
            values_.push_back(std::move(value));
        }
        return true;
    }

    std::vector<Json> values_;      // the values of every open object and array, innermost last
    std::vector<std::string> keys_;  // the keys of every open object
    std::vector<Open> open_;
    Json root_;
};

bool TreeBuilder::end_array() {
    const Open open = open_.back();
    open_.pop_back();
    Json array(Json::value_t::array);
    auto& list = array.get_ref<Json::array_t&>();
    list.reserve(values_.size() - open.firstValue);
    std::move(values_.begin() + std::ptrdiff_t(open.firstValue), values_.end(), std::back_inserter(list));
    values_.resize(open.firstValue);
    return add(std::move(array));
}

bool TreeBuilder::end_object() {
    const Open open = open_.back();
    open_.pop_back();
    const std::size_t count = keys_.size() - open.firstKey;
    Json object(Json::value_t::object);
    // The ordered map's own insertion looks every key up; the list under it takes them as they are.
    auto& members = static_cast<std::vector<std::pair<const std::string, Json>>&>(object.get_ref<Json::object_t&>());
    members.reserve(count);
    // A key that may have come before: a cheap signature of each key in a 64-bit set, and a search
    // of the earlier members only when the signature was seen already.
    std::uint64_t seen = 0;
    for (std::size_t i = 0; i < count; ++i) {
        std::string& name = keys_[open.firstKey + i];
        Json& value = values_[open.firstValue + i];
        const std::size_t signature =
            (name.size() * 7 + (name.empty() ? 0 : std::size_t(std::uint8_t(name.front())) * 31 +
                                                       std::size_t(std::uint8_t(name.back())))) % 64;
        const std::uint64_t bit = std::uint64_t(1) << signature;
        if (seen & bit) {
            const auto earlier = std::find_if(members.begin(), members.end(),
                                              [&](const auto& member) { return member.first == name; });
            if (earlier != members.end()) {
                earlier->second = std::move(value);
                continue;
            }
        }
        seen |= bit;
        members.emplace_back(std::move(name), std::move(value));
    }
    keys_.resize(open.firstKey);
    values_.resize(open.firstValue);
    return add(std::move(object));
}
}  // namespace

Json parseLarge(std::string_view text) {
    // A NUL byte, which the reader below takes for the end, is refused as json::parse refuses it.
    if (text.find('\0') != std::string_view::npos) return parse(text);
    try {
        TreeBuilder builder;
        Json::sax_parse(text.begin(), text.end(), &builder);
        return builder.take();
    } catch (const nlohmann::json::exception& e) {
        throw FormatError(QStringLiteral("Not valid JSON: ") + QString::fromUtf8(e.what()));
    }
}

}  // namespace cutloom::json
