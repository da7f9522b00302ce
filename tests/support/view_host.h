#pragma once
// A page-like window for view tests: a localisation scope with the language (and its reading
// direction, as the root view sets it), the dark theme and a notice area, holding views in a column.

#include "app/l10n/localizations.h"
#include "app/ui/dialogs.h"
#include "app/ui/theme.h"

#include <QPalette>
#include <QVBoxLayout>
#include <QWidget>
#include <QtTest/QtTest>

namespace cutloom::test {

struct ViewHost {
    QWidget root;
    QVBoxLayout* column;
    explicit ViewHost(const QString& locale = QStringLiteral("en"), int width = 480, bool blackBackground = false) {
        auto* scope = new LocalizationScope(&root);
        scope->setLocale(AppLocale{locale, QString(), QString()});
        column = new QVBoxLayout(&root);
        column->setContentsMargins(12, 12, 12, 12);
        column->setSpacing(8);
        theme::applyDarkTheme(&root);
        if (blackBackground) {
            QPalette black = root.palette();
            black.setColor(QPalette::Window, Qt::black);
            root.setPalette(black);
        }
        root.setLayoutDirection(locale == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        new SnackHost(&root);
        root.resize(width, 10);
    }
    template <class W>
    W* add(W* widget) {
        column->addWidget(widget);
        return widget;
    }
    bool show() {
        root.adjustSize();
        root.show();
        return QTest::qWaitForWindowExposed(&root);
    }
};

}  // namespace cutloom::test
