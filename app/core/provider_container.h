#pragma once
// The provider container: one per run, owning every long-lived object. A provider is a named recipe
// for one object; the container creates the object on first read, keeps it, and disposes of it in the
// reverse order of creation (running the clean-up the recipe registered). A recipe may watch other
// providers: when one of them is invalidated, the dependent objects are disposed of too and made again
// on their next read. Overrides replace a recipe with a fixed value (start-up, tests) and are never
// re-created. UI thread only.

#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace cutloom {

// The default of a provider that only the start-up can supply.
class UnimplementedError : public std::logic_error {
public:
    using std::logic_error::logic_error;
    QString message() const { return QString::fromUtf8(what()); }
};

class ProviderContainer;
class ProviderRef;

template <typename T>
class Provider {
public:
    using Create = std::function<std::shared_ptr<T>(ProviderRef&)>;
    Provider(QString name, Create create) : name_(std::move(name)), create_(std::move(create)) {}
    const QString& name() const { return name_; }
    const Create& create() const { return create_; }

private:
    QString name_;
    Create create_;
};

// A provider whose default fails with "<name> must be overridden".
template <typename T>
Provider<T> mustBeOverridden(const QString& name) {
    return Provider<T>(name, [name](ProviderRef&) -> std::shared_ptr<T> {
        throw UnimplementedError((name + QStringLiteral(" must be overridden")).toStdString());
    });
}

// What a recipe sees while it creates its object.
class ProviderRef {
public:
    // Reads and records the dependency: invalidating `provider` later disposes of this object too.
    template <typename T>
    std::shared_ptr<T> watch(const Provider<T>& provider);
    // Reads without recording a dependency.
    template <typename T>
    std::shared_ptr<T> read(const Provider<T>& provider);
    // Runs when the container disposes of this object.
    void onDispose(std::function<void()> cleanUp) { cleanUps_.push_back(std::move(cleanUp)); }
    ProviderContainer& container() { return container_; }

private:
    friend class ProviderContainer;
    ProviderRef(ProviderContainer& container, QString name) : container_(container), name_(std::move(name)) {}
    ProviderContainer& container_;
    QString name_;
    std::vector<std::function<void()>> cleanUps_;
};

class ProviderContainer {
public:
    ProviderContainer() = default;
    ~ProviderContainer();
    ProviderContainer(const ProviderContainer&) = delete;
    ProviderContainer& operator=(const ProviderContainer&) = delete;

    template <typename T>
    std::shared_ptr<T> read(const Provider<T>& provider) {
        return std::static_pointer_cast<T>(readErased(provider.name(), [&provider](ProviderRef& ref) {
            return std::static_pointer_cast<void>(provider.create()(ref));
        }));
    }

    // Fixes the provider's value. Must be called before the provider is first read.
    template <typename T>
    void overrideWith(const Provider<T>& provider, std::shared_ptr<T> value) {
        overrides_.insert(provider.name(), std::static_pointer_cast<void>(std::move(value)));
    }
    // Replaces the provider's recipe (tests); the replacement is created, watched and disposed like the original.
    template <typename T>
    void overrideRecipe(const Provider<T>& provider, typename Provider<T>::Create create) {
        recipes_.insert(provider.name(), [create = std::move(create)](ProviderRef& ref) {
            return std::static_pointer_cast<void>(create(ref));
        });
    }

    bool isCreated(const QString& name) const { return entries_.contains(name); }
    // Disposes of the provider's object and of everything that watched it; made again on next read.
    void invalidate(const QString& name);
    // Disposes of every object in the reverse order of creation.
    void dispose();
    // Names of the objects alive now, in the order they were created.
    QStringList creationOrder() const { return order_; }

private:
    friend class ProviderRef;
    using ErasedCreate = std::function<std::shared_ptr<void>(ProviderRef&)>;
    struct Entry {
        std::shared_ptr<void> value;
        std::vector<std::function<void()>> cleanUps;
        QStringList dependents;
        bool overridden = false;
    };
    std::shared_ptr<void> readErased(const QString& name, const ErasedCreate& create);
    void addDependency(const QString& dependency, const QString& dependent);
    void disposeOne(const QString& name);

    QHash<QString, Entry> entries_;
    QHash<QString, std::shared_ptr<void>> overrides_;
    QHash<QString, ErasedCreate> recipes_;
    QStringList order_;
    QStringList creating_;
};

template <typename T>
std::shared_ptr<T> ProviderRef::watch(const Provider<T>& provider) {
    auto value = container_.read(provider);
    container_.addDependency(provider.name(), name_);
    return value;
}

template <typename T>
std::shared_ptr<T> ProviderRef::read(const Provider<T>& provider) {
    return container_.read(provider);
}

}  // namespace cutloom
