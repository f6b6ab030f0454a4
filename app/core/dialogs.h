#pragma once
#include <QJSValue>
#include <QObject>
#include <QQmlEngine>
#include <QVariant>

#include <QQuickItem>

class QQuickWindow;

// Confirmations and single-choice pickers, opened over the window of the item they are
// opened from. Every way of closing without a choice counts as "no". The views are
// ConfirmDialog.qml and SheetPicker.qml; each returns the opened popup.
class Dialogs : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static Dialogs *create(QQmlEngine *, QJSEngine *);

    // opts: {title, text, confirmLabel, keepLabel, danger (default true)}; callback(bool), true
    // only when the confirm button closed it.
    Q_INVOKABLE QObject *confirm(QQuickItem *from, const QVariantMap &opts, const QJSValue &callback);
    // items: [{value, label}] in order; callback(value), or callback(undefined) when closed
    // without a choice.
    Q_INVOKABLE QObject *pickSheet(QQuickItem *from, const QString &title, const QVariant &items,
                                   const QVariant &current, const QJSValue &callback);
    // The interface-language picker. Choosing the current language or nothing changes
    // nothing; a language that cannot be loaded is reported and changes nothing.
    Q_INVOKABLE QObject *pickUiLang(QQuickItem *from);

    // Opens the popup view qrc:/Tovimbra/<view>.qml with props over the window of `from`;
    // it is deleted once closed. The area sheets open through this too.
    static QObject *open(QQuickItem *from, const QString &view, const QVariantMap &props);

    // Closes a popup at once, without its closing animation: it is out of the picture and out
    // of reach of screen readers in the same frame. Whoever waits on it hears its "no choice".
    static void dismiss(QObject *popup);
    // Dismisses every popup over the window (sheets, dialogs, pickers, menus), wherever it
    // was opened from, except one that declares `keepOnReset` true (the lock). A reset of the
    // navigation does this: what they show belongs to pages that are gone, perhaps to a user
    // who is signed out.
    static void dismissAll(QQuickWindow *window);

private slots:
    void uiLangChosen(const QVariant &value);

private:
    using QObject::QObject;
};
