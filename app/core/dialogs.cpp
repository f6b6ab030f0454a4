#include "app/core/dialogs.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <cstdio>

#include "app/core/i18n.h"
#include "app/core/kit.h"

Dialogs *Dialogs::create(QQmlEngine *, QJSEngine *) { return new Dialogs; }

QObject *Dialogs::open(QQuickItem *from, const QString &view, const QVariantMap &props) {
    QQmlEngine *engine = from ? qmlEngine(from) : nullptr;
    if (!engine || !from->window()) {
        std::fprintf(stderr, "dialogs: %s needs an item in a window\n", qPrintable(view));
        return nullptr;
    }
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/Tovimbra/") + view + QStringLiteral(".qml")));
    // The window's content item hosts the popup, so it covers the whole window and outlives the
    // page that opened it until it closes.
    QQuickItem *host = from->window()->contentItem();
    QObject *popup = component.createWithInitialProperties(props, qmlContext(host) ? qmlContext(host) : engine->rootContext());
    if (!popup) {
        std::fprintf(stderr, "dialogs: %s\n", qPrintable(component.errorString()));
        return nullptr;
    }
    popup->setParent(host);
    popup->setProperty("parent", QVariant::fromValue(host));
    QObject::connect(popup, SIGNAL(closed()), popup, SLOT(deleteLater()));
    // The keyboard goes back to where it was once the popup is gone, unless the answer moved
    // it somewhere on purpose or the item it was on went away with the answer.
    QQuickWindow *window = from->window();
    QPointer<QQuickItem> before = window->activeFocusItem();
    // With the reason it had it for: a control reached by Tab shows its focus mark again.
    const QVariant reason = before ? before->property("focusReason") : QVariant();
    QObject::connect(popup, &QObject::destroyed, window, [window, before, host, reason] {
        if (!before || !before->isVisible() || !before->isEnabled() || before->window() != window) return;
        QQuickItem *now = window->activeFocusItem();
        if (now == before) {
            // The popup gave it back itself, as a popup's: its mark would stay hidden.
            if (reason.isValid()) before->setProperty("focusReason", reason);
            return;
        }
        if (now && now != host && now != window->contentItem()) return;
        before->forceActiveFocus(reason.isValid() ? Qt::FocusReason(reason.toInt()) : Qt::PopupFocusReason);
    });
    QMetaObject::invokeMethod(popup, "open");
    return popup;
}

void Dialogs::dismiss(QObject *popup) {
    if (!popup || !popup->inherits("QQuickPopup")) return;
    // The popup's own item (what lies in the overlay) is a child of the popup.
    for (QObject *child : popup->children())
        if (child->inherits("QQuickPopupItem")) static_cast<QQuickItem *>(child)->setVisible(false);
    QQmlProperty(popup, QStringLiteral("exit")).write(QVariant::fromValue<QObject *>(nullptr));
    QMetaObject::invokeMethod(popup, "close");
}

void Dialogs::dismissAll(QQuickWindow *window) {
    if (!window) return;
    // Popups lie in the window's overlay, a child of its content item; each popup's item
    // belongs to the popup itself.
    QList<QPointer<QObject>> popups;
    const auto layers = window->contentItem()->childItems();
    for (QQuickItem *layer : layers) {
        if (!layer->inherits("QQuickOverlay")) continue;
        const auto items = layer->childItems();
        for (QQuickItem *item : items) {
            QObject *owner = item->parent();
            if (owner && owner->inherits("QQuickPopup") && !owner->property("keepOnReset").toBool())
                popups.append(owner);
        }
    }
    // A popup's answer may close or open others: each is looked at once, as it was.
    for (const QPointer<QObject> &popup : popups) dismiss(popup);
}

QObject *Dialogs::confirm(QQuickItem *from, const QVariantMap &opts, const QJSValue &callback) {
    const auto text = [&](const char *name, const QString &fallback) {
        const QString v = opts.value(QLatin1String(name)).toString();
        return v.isEmpty() ? fallback : v;
    };
    const QVariant danger = opts.value(QStringLiteral("danger"));
    return open(from, QStringLiteral("ConfirmDialog"),
                {{QStringLiteral("title"), text("title", {})},
                 {QStringLiteral("text"), text("text", {})},
                 {QStringLiteral("confirmLabel"), text("confirmLabel", tx(QStringLiteral("ok")))},
                 {QStringLiteral("keepLabel"), text("keepLabel", tx(QStringLiteral("keep")))},
                 {QStringLiteral("danger"), danger.isValid() && !danger.isNull() ? danger.toBool() : true},
                 {QStringLiteral("callback"), QVariant::fromValue(callback)}});
}

QObject *Dialogs::pickSheet(QQuickItem *from, const QString &title, const QVariant &items, const QVariant &current,
                            const QJSValue &callback) {
    return open(from, QStringLiteral("SheetPicker"),
                {{QStringLiteral("title"), title},
                 {QStringLiteral("items"), items},
                 {QStringLiteral("current"), current},
                 {QStringLiteral("callback"), QVariant::fromValue(callback)}});
}

QObject *Dialogs::pickUiLang(QQuickItem *from) {
    QObject *sheet =
        pickSheet(from, tx(QStringLiteral("app_language")), Kit::uiLangItems(), I18n::instance().lang(), QJSValue());
    if (sheet) connect(sheet, SIGNAL(answered(QVariant)), this, SLOT(uiLangChosen(QVariant)));
    return sheet;
}

void Dialogs::uiLangChosen(const QVariant &value) {
    if (!value.isValid() || value.isNull()) return;
    const QString code = value.toString();
    if (code == I18n::instance().lang()) return;
    Kit::applyUiLang(code);
}
