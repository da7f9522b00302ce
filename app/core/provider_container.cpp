/*
 * Builds named objects on first read and tears them down together with whatever watched them. A
 * read answers from entries_, else from the override, the replaced recipe or the provider's own,
 * in that order. An object a recipe reads enters order_ before the one being built, which is what
 * makes backward disposal work.
 */
#include "app/core/provider_container.h"

namespace cutloom {

ProviderContainer::~ProviderContainer() { dispose(); }

std::shared_ptr<void> ProviderContainer::readErased(const QString& name, const ErasedCreate& create) {
    const auto found = entries_.constFind(name);
    if (found != entries_.constEnd()) {
        return found->value;
    }
    if (creating_.contains(name)) {
        throw std::logic_error((QStringLiteral("provider cycle through ") + name).toStdString());
    }
    Entry entry;
    const auto fixed = overrides_.constFind(name);
    if (fixed != overrides_.constEnd()) {
        entry.value = fixed.value();
        entry.overridden = true;
    } else {
        ProviderRef ref(*this, name);
        creating_.append(name);
        try {
            const auto recipe = recipes_.constFind(name);
            entry.value = recipe != recipes_.constEnd() ? recipe.value()(ref) : create(ref);
        } catch (...) {
            // A failed recipe leaves no entry, so the next read tries again; what it had
            // registered is undone here, newest first.
            creating_.removeAll(name);
            for (auto it = ref.cleanUps_.rbegin(); it != ref.cleanUps_.rend(); ++it) {
                (*it)();
            }
            throw;
        }
        creating_.removeAll(name);
        entry.cleanUps = std::move(ref.cleanUps_);
    }
    entries_.insert(name, std::move(entry));
    order_.append(name);
    return entries_.value(name).value;
}

void ProviderContainer::addDependency(const QString& dependency, const QString& dependent) {
    auto it = entries_.find(dependency);
    if (it != entries_.end() && !it->dependents.contains(dependent)) {
        it->dependents.append(dependent);
    }
}

void ProviderContainer::disposeOne(const QString& name) {
    auto it = entries_.find(name);
    if (it == entries_.end()) {
        return;
    }
    Entry entry = std::move(it.value());
    // Taken out before the dependents are visited, so a name reached twice, or never finished, is
    // simply not found.
    entries_.erase(it);
    order_.removeAll(name);
    for (const QString& dependent : entry.dependents) {
        disposeOne(dependent);
    }
    for (auto cleanUp = entry.cleanUps.rbegin(); cleanUp != entry.cleanUps.rend(); ++cleanUp) {
        (*cleanUp)();
    }
    entry.value.reset();
}

void ProviderContainer::invalidate(const QString& name) {
    const auto it = entries_.constFind(name);
    if (it == entries_.constEnd() || it->overridden) {
        return;
    }
    disposeOne(name);
}

void ProviderContainer::dispose() {
    // One call may remove several names, so the last is looked up afresh each time.
    while (!order_.isEmpty()) {
        disposeOne(order_.last());
    }
}

}  // namespace cutloom
