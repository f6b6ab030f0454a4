#include "app/meetings/actionitemsmodel.h"

#include "app/core/api.h"
#include "app/core/async.h"
#include "app/core/fmt.h"
#include "app/core/json.h"
#include "app/core/toast.h"
#include "app/meetings/sessionfields.h"

// Running drains hold their own copy of this flag, so they see it cleared and stop touching
// members after their current request.
ActionItemsModel::~ActionItemsModel() { *m_alive = false; }

QVariant ActionItemsModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_items.size()) return {};
    const Item &it = m_items.at(index.row());
    switch (role) {
    case TextRole: return it.text;
    case NoteRole: return it.note;
    case DoneRole: return it.done;
    default: return {};
    }
}

QHash<int, QByteArray> ActionItemsModel::roleNames() const {
    return {{TextRole, "text"}, {NoteRole, "note"}, {DoneRole, "done"}};
}

QList<ActionItemsModel::Item> ActionItemsModel::itemsOf(const QVariant &todos) {
    QList<Item> out;
    for (const QVariant &t : sessionfields::listOf(todos)) {
        const QVariantMap m = sessionfields::mapOf(t);
        out.append({m.isEmpty() ? sessionfields::entryText(t) : textOf(m.value(QStringLiteral("text"))),
                    textOf(m.value(QStringLiteral("note"))), json::flag(m.value(QStringLiteral("done")))});
    }
    return out;
}

QVariantList ActionItemsModel::list() const {
    QVariantList out;
    for (const Item &it : m_items)
        out << QVariantMap{{QStringLiteral("text"), it.text}, {QStringLiteral("note"), it.note}, {QStringLiteral("done"), it.done}};
    return out;
}

void ActionItemsModel::adopt(const QString &sessionId, const QVariant &todos, bool readOnly) {
    m_id = sessionId;
    m_readOnly = readOnly;
    QList<Item> items = itemsOf(todos);
    // Equal items leave the view's rows untouched, while the id and readOnly above are still taken
    // in.
    if (items == m_items) return;
    // An edit to text or done alone signals only through the reset, since count changes with the
    // size.
    const bool counted = items.size() != m_items.size();
    beginResetModel();
    m_items = std::move(items);
    endResetModel();
    if (counted) emit countChanged();
}

void ActionItemsModel::tick(int index, bool done) { detached(setDone(index, done)); }

QCoro::Task<> ActionItemsModel::setDone(int index, bool done) {
    if (m_readOnly || index < 0 || index >= m_items.size()) co_return;
    if (m_items[index].done != done) {
        m_items[index].done = done;
        const QModelIndex at = this->index(index);
        emit dataChanged(at, at, {DoneRole});
    }
    // Queued even when the row already shows this value, so a tick back and forth while a send is
    // pending reaches the backend as both steps, in order.
    m_queue[index].append(done);
    if (m_sending.value(index)) co_return;  // the running sender takes it next
    co_await drain(index);
}

QCoro::Task<> ActionItemsModel::drain(int index) {
    auto alive = m_alive;
    // Taken once, so a drain keeps sending to the session it began with even if adopt switches
    // m_id meanwhile.
    const QString id = m_id;
    m_sending[index] = true;
    while (*alive && !m_queue.value(index).isEmpty()) {
        const bool v = m_queue[index].takeFirst();
        try {
            co_await Api::i().toggleTodo(id, index, v);
        } catch (const std::exception &e) {
            if (*alive) Toast::i().show(errText(e), true);
        }
    }
    // Only while alive: afterwards the hash belongs to a destroyed model. Back at false, the next
    // tick for this index starts a new drain.
    if (*alive) m_sending[index] = false;
}
