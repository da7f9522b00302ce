/*
 * Wraps each kind of tile payload in one shared, immutable variant and defines when two drops are
 * equal. Copies of a drop point to the same payload, which is what comparison by identity rests
 * on.
 */
#include "app/editor/edits/asset_drop.h"

namespace cutloom {

AssetDrop::AssetDrop(LibraryAssetDrop drop) : payload_(std::make_shared<const Payload>(std::move(drop))) {}
AssetDrop::AssetDrop(MediaFileDrop drop) : payload_(std::make_shared<const Payload>(std::move(drop))) {}
AssetDrop::AssetDrop(TextPresetDrop drop) : payload_(std::make_shared<const Payload>(std::move(drop))) {}
AssetDrop::AssetDrop(EffectDrop drop) : payload_(std::make_shared<const Payload>(drop)) {}
AssetDrop::AssetDrop(TransitionDrop drop) : payload_(std::make_shared<const Payload>(drop)) {}
AssetDrop::AssetDrop(FilterPresetDrop drop) : payload_(std::make_shared<const Payload>(drop)) {}

bool AssetDrop::isLook() const {
    return as<EffectDrop>() || as<TransitionDrop>() || as<FilterPresetDrop>();
}

bool AssetDrop::operator==(const AssetDrop& other) const {
    // A copy of a media file drop equals its original here, while two drops built from the same
    // path fall through to false.
    if (payload_ == other.payload_) return true;
    // When `other` holds another kind, its pointer is null and the comparison ends before the
    // dereference.
    if (const auto* a = as<EffectDrop>()) return other.as<EffectDrop>() && *a == *other.as<EffectDrop>();
    if (const auto* a = as<TransitionDrop>()) return other.as<TransitionDrop>() && *a == *other.as<TransitionDrop>();
    if (const auto* a = as<FilterPresetDrop>()) {
        return other.as<FilterPresetDrop>() && *a == *other.as<FilterPresetDrop>();
    }
    return false;  // the other payloads are equal only to themselves
}

}  // namespace cutloom
