/*
 * Keeps the choices made while applying a template and emits changed when they alter. Choosing a
 * template seeds a value for each of its placeholders, and typed text and picked images then go
 * through setValue into the same hash, keyed by slot name. Picking and deleting are asynchronous:
 * their continuations run with this object as context, so the state is touched on its own thread.
 * A refused image or failed deletion ends as error text, and a later success clears it.
 */
#include "app/editor/panels/templates/apply_template_dialog_state.h"

#include "app/core/app_failure.h"
#include "app/l10n/localizations.h"

#include <QPointer>

#include <algorithm>

namespace cutloom {

QString templateSlotLabel(const QString& name, const AppLocalizations& l10n) {
    if (name == QLatin1String("judul") || name == QLatin1String("title")) return l10n.titleLabel();
    if (name == QLatin1String("ajakan")) return l10n.callActionCTA();
    if (name == QLatin1String("nama")) return l10n.nameAccount();
    if (name == QLatin1String("logo")) return l10n.logo();
    if (name == QLatin1String("foto")) return l10n.photo();
    if (name.isEmpty()) return name;
    // Only the first character changes, so "harga" becomes "Harga" and "namaToko" becomes
    // "NamaToko".
    return name.left(1).toUpper() + name.mid(1);
}

QString templateSlotDefault(const QString& name, const QString& reelTitle, const AppLocalizations& l10n) {
    if (name == QLatin1String("judul") || name == QLatin1String("title")) return reelTitle;
    if (name == QLatin1String("ajakan")) return l10n.followNextPart();
    return QString();
}

QString templateSlotFileName(const QString& path) {
    // lastIndexOf gives -1 when a separator is absent, so the larger result is the last separator
    // of either kind. For "a\b/c.png" that is 3 and the result is "c.png"; with no separator,
    // mid(0) returns the whole path.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

ApplyTemplateDialogState::ApplyTemplateDialogState(std::vector<EditTemplate> builtIns, SavedTemplates saved,
                                                   QString reelTitle, DeleteAction deleteAction,
                                                   ImagePicker pickImage, const AppLocalizations* l10n,
                                                   QObject* parent)
    : QObject(parent),
      builtIns_(std::move(builtIns)),
      saved_(std::move(saved.templates)),
      unreadable_(std::move(saved.unreadable)),
      reelTitle_(std::move(reelTitle)),
      delete_(std::move(deleteAction)),
      pickImage_(std::move(pickImage)),
      l10n_(l10n) {}

void ApplyTemplateDialogState::chooseTemplate(const EditTemplate& chosen) {
    chosen_ = chosen;
    for (const TemplatePlaceholder& slot : chosen.placeholders()) {
        // A name that already has a value keeps it, even an empty one, so text typed under one
        // template survives a switch to another that uses the same name.
        if (!values_.contains(slot.name)) {
            values_.insert(slot.name, l10n_ != nullptr ? templateSlotDefault(slot.name, reelTitle_, *l10n_) : QString());
        }
    }
    Q_EMIT changed();
}

void ApplyTemplateDialogState::setValue(const QString& name, const QString& value) {
    // value() also returns an empty string for a missing name, so contains() is needed: setting an
    // empty value for a new name still inserts it and emits.
    if (values_.value(name) == value && values_.contains(name)) return;
    values_.insert(name, value);
    Q_EMIT changed();
}

QFuture<void> ApplyTemplateDialogState::pickSlotImage(const QString& name) {
    if (!pickImage_) return QtFuture::makeReadyFuture();
    // The object can be destroyed while the picker or the check is pending, so the continuations
    // test this guarded pointer before they touch members.
    QPointer<ApplyTemplateDialogState> self(this);
    return pickImage_()
        .then(this,
              [self, name](const std::optional<QString>& path) -> QFuture<void> {
                  if (!self || !path) return QtFuture::makeReadyFuture();
                  QFuture<void> check = QtFuture::makeReadyFuture();
                  if (self->checkImage_) {
                      // A check that throws before returning a future is turned into a failed one,
                      // so both kinds of refusal reach the same onFailed handler.
                      try {
                          check = self->checkImage_(*path);
                      } catch (...) {
                          check = QtFuture::makeExceptionalFuture(std::current_exception());
                      }
                  }
                  const QString picked = *path;
                  return check
                      .then(self.data(),
                            [self, name, picked] {
                                if (!self) return;
                                self->error_.clear();
                                self->setValue(name, picked);
                                // setValue stays silent when the same path is picked again, so
                                // this signal is what makes the cleared error text visible in that
                                // case.
                                Q_EMIT self->changed();
                            })
                      .onFailed(self.data(), [self](const std::exception& error) {
                          if (!self) return;
                          // The handler consumes the failure: the returned future then finishes
                          // normally, and the refusal is seen only through errorText.
                          self->error_ = describeError(error);
                          Q_EMIT self->changed();
                      });
              })
        .unwrap();
}

QFuture<void> ApplyTemplateDialogState::deleteTemplate(const QString& id) {
    if (!delete_) return QtFuture::makeReadyFuture();
    QPointer<ApplyTemplateDialogState> self(this);
    QFuture<void> deletion;
    try {
        deletion = delete_(id);
    } catch (...) {
        deletion = QtFuture::makeExceptionalFuture(std::current_exception());
    }
    return deletion
        .then(this,
              [self, id] {
                  if (!self) return;
                  std::erase_if(self->saved_, [&](const EditTemplate& t) { return t.id == id; });
                  std::erase_if(self->unreadable_, [&](const UnreadableTemplate& t) { return t.id == id; });
                  // A chosen built-in with the same id as the deleted row stays chosen, because
                  // only saved rows can be deleted here.
                  if (self->chosen_ && self->chosen_->id == id && !self->chosen_->builtIn) self->chosen_.reset();
                  self->error_.clear();
                  Q_EMIT self->changed();
              })
        .onFailed(this, [self](const std::exception& error) {
            if (!self) return;
            const QString text = describeError(error);
            self->error_ = text;
            Q_EMIT self->changed();
        });
}

}  // namespace cutloom
