// Screen readers get the name of the kit's text fields, password fields included. Qt Quick's
// own accessible object for a text field drops the name while the text is hidden (it hides
// everything a password edit would tell), so a blind user hears an unnamed field. This one
// names the field by its label and tells nothing of a hidden text but its length.
#include <QAccessible>
#include <QAccessibleInterface>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

namespace {

// The kit's field declares these on its input: its label and its hint. Declared, they exist
// from the input's creation, before any binding has a value.
constexpr char kLabel[] = "kitAccessibleLabel";
constexpr char kHint[] = "kitAccessibleHint";

class PasswordFieldAccessible : public QAccessibleInterface, public QAccessibleTextInterface {
public:
    explicit PasswordFieldAccessible(QQuickItem *item) : m_item(item) {}

    bool isValid() const override { return m_item; }
    QObject *object() const override { return m_item; }
    QWindow *window() const override { return m_item ? m_item->window() : nullptr; }

    // The nearest ancestor that has an accessible object of its own, else the window.
    QAccessibleInterface *parent() const override {
        if (!m_item) return nullptr;
        QQuickItem *top = m_item->window() ? m_item->window()->contentItem() : nullptr;
        for (QQuickItem *p = m_item->parentItem(); p && p != top; p = p->parentItem())
            if (QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(p)) return iface;
        return m_item->window() ? QAccessible::queryAccessibleInterface(m_item->window()) : nullptr;
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text t) const override {
        if (!m_item) return {};
        if (t == QAccessible::Name) return m_item->property(kLabel).toString();
        if (t == QAccessible::Description) return m_item->property(kHint).toString();
        if (t == QAccessible::Value) return shown();
        return {};
    }
    void setText(QAccessible::Text, const QString &) override {}

    QRect rect() const override {
        if (!m_item || !m_item->window() || !m_item->isVisible()) return {};
        const QPointF topLeft = m_item->mapToGlobal(QPointF(0, 0));
        return QRect(topLeft.toPoint(), QSize(int(m_item->width()), int(m_item->height())));
    }
    QAccessible::Role role() const override { return QAccessible::EditableText; }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!m_item) return s;
        s.focusable = true;
        s.editable = !m_item->property("readOnly").toBool();
        s.focused = m_item->hasActiveFocus();
        s.disabled = !m_item->isEnabled();
        s.invisible = !m_item->isVisible() || !m_item->window() || qFuzzyIsNull(m_item->opacity());
        s.passwordEdit = hidden();
        return s;
    }

    void *interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface *>(this);
        return nullptr;
    }

    // The text as a reader may have it: the text itself while shown, else one mark a character.
    QString text(int start, int end) const override { return shown().mid(start, end - start); }
    int characterCount() const override { return shown().size(); }
    int cursorPosition() const override { return m_item ? m_item->property("cursorPosition").toInt() : 0; }
    void setCursorPosition(int position) override {
        if (m_item) m_item->setProperty("cursorPosition", position);
    }
    int selectionCount() const override { return selStart() == selEnd() ? 0 : 1; }
    void selection(int index, int *start, int *end) const override {
        *start = index == 0 ? selStart() : 0;
        *end = index == 0 ? selEnd() : 0;
    }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int *start, int *end) const override {
        *start = 0;
        *end = characterCount();
        return {};
    }

private:
    bool hidden() const { return m_item && m_item->property("echoMode").toInt() != 0; }  // 0: Normal
    QString shown() const {
        if (!m_item) return {};
        const QString text = m_item->property("text").toString();
        return hidden() ? QString(text.size(), QChar(0x2022)) : text;
    }
    int selStart() const { return m_item ? m_item->property("selectionStart").toInt() : 0; }
    int selEnd() const { return m_item ? m_item->property("selectionEnd").toInt() : 0; }

    QPointer<QQuickItem> m_item;
};

QAccessibleInterface *factory(const QString &className, QObject *object) {
    if (className != QLatin1String("QQuickTextField")) return nullptr;
    auto *item = qobject_cast<QQuickItem *>(object);
    if (!item || !item->property(kLabel).isValid()) return nullptr;
    return new PasswordFieldAccessible(item);
}

const bool kInstalled = [] {
    QAccessible::installFactory(&factory);
    return true;
}();

}  // namespace
