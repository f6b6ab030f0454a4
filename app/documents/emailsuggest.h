#pragma once
#include <QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <memory>

// People suggested while addresses are typed, shared by the share sheet's field and
// EmailSuggestField. The view binds `text` and `focused` to its field and tells `typed()`
// of caret moves; only the newest request's reply is shown.
class EmailSuggest : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(bool focused READ focused WRITE setFocused NOTIFY focusedChanged)
    Q_PROPERTY(QVariantList suggestions READ suggestions NOTIFY suggestionsChanged)
    Q_PROPERTY(int current READ current WRITE setCurrent NOTIFY currentChanged)

public:
    static constexpr int kTypingDelayMs = 200;
    static constexpr int kShown = 5;

    explicit EmailSuggest(QObject *parent = nullptr);
    ~EmailSuggest() override;

    QString text() const { return m_text; }
    void setText(const QString &text);
    bool focused() const { return m_focused; }
    void setFocused(bool focused);
    // The first five suggestions, as shown.
    QVariantList suggestions() const { return m_suggestions.mid(0, kShown); }
    // The row the arrow keys point at, -1 for none.
    int current() const { return m_current; }
    void setCurrent(int row);
    QTimer &debounce() { return m_debounce; }

    // A change of the text or its selection, or the field gaining focus: a new round.
    Q_INVOKABLE void typed();
    // Up / Down in the field walk the rows; false when there is nothing to walk.
    Q_INVOKABLE bool step(int delta);
    // The text with the shown row `row` picked (see pickText); the view sets it with the
    // caret at the end. Empty when there is no such row.
    Q_INVOKABLE QString pick(int row) const;

    static const QRegularExpression &separator();
    // The piece after the last separator; empty when the text is empty or ends with one.
    static QString lastToken(const QString &text);
    // Every non-empty token, in lower case.
    static QStringList typedAddresses(const QString &text);
    // The text up to the last comma, semicolon or blank, then the email and ", ".
    static QString pickText(const QString &text, const QString &email);

signals:
    void textChanged();
    void focusedChanged();
    void suggestionsChanged();
    void currentChanged();

private:
    QCoro::Task<> ask(int round);
    void setSuggestions(QVariantList list);
    QString m_text;
    bool m_focused = false;
    QVariantList m_suggestions;
    int m_current = -1;
    int m_round = 0;
    QTimer m_debounce;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
