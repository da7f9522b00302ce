#pragma once
// The payload of a side-panel tile: handed to the editor's insertion on a tap, carried to the
// timeline or the preview by a drag. A media asset, a media file and a text preset compare by
// identity (two drags of the same file are two payloads); the three looks (effect, transition,
// filter preset) compare by value, which is how a look tile recognises the insert preview as its own.

#include "app/data/rows.h"
#include "app/model/caption_track.h"
#include "app/model/value_types.h"

#include <QString>
#include <memory>
#include <optional>
#include <variant>

namespace cutloom {

struct LibraryAssetDrop {
    MediaAsset asset;
};

struct MediaFileDrop {
    QString path;
    bool sticker = false;
};

struct TextPresetDrop {
    QString label;
    std::optional<CaptionStyle> style;
};

class AssetDrop {
public:
    using Payload = std::variant<LibraryAssetDrop, MediaFileDrop, TextPresetDrop, EffectDrop, TransitionDrop,
                                 FilterPresetDrop>;

    AssetDrop(LibraryAssetDrop drop);
    AssetDrop(MediaFileDrop drop);
    AssetDrop(TextPresetDrop drop);
    AssetDrop(EffectDrop drop);
    AssetDrop(TransitionDrop drop);
    AssetDrop(FilterPresetDrop drop);

    static AssetDrop libraryAsset(MediaAsset asset) { return LibraryAssetDrop{std::move(asset)}; }
    static AssetDrop mediaFile(QString path, bool sticker) { return MediaFileDrop{std::move(path), sticker}; }
    static AssetDrop textPreset(QString label, std::optional<CaptionStyle> style = std::nullopt) {
        return TextPresetDrop{std::move(label), std::move(style)};
    }
    static AssetDrop effect(EffectType type) { return EffectDrop{type}; }
    static AssetDrop transition(TransitionType type) { return TransitionDrop{type}; }
    static AssetDrop filterPreset(FilterPreset preset) { return FilterPresetDrop{preset}; }

    const Payload& payload() const { return *payload_; }
    template <class T>
    const T* as() const {
        return std::get_if<T>(payload_.get());
    }
    // An effect, a transition or a filter preset: applied to a clip rather than inserted.
    bool isLook() const;

    bool operator==(const AssetDrop& other) const;

private:
    std::shared_ptr<const Payload> payload_;
};

}  // namespace cutloom
