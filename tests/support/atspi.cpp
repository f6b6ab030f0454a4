/*
 * Implements the atspi::Client declared in the header with blocking QtDBus calls on a private
 * connection to the accessibility bus. The constructor opens that connection once and registers
 * the (so) reference type. Each query builds a method call from a Ref's service and path, sends it
 * with m_bus.call, and turns an error reply into an empty result: an empty string, zero, an empty
 * list, false or nullopt. application() starts from the registry root, walk() drives states,
 * roleName, name and children over the tree, and find() filters walk().
 */
#include "support/atspi.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>

namespace {
// One reference as AT-SPI sends it: a (so) structure of bus name and object path, which the
// operators below read from GetChildren replies.
struct Wire {
    QString service;
    QDBusObjectPath path;
};
using WireList = QList<Wire>;

const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
const QString kAction = QStringLiteral("org.a11y.atspi.Action");

// Finds the accessibility bus address: the environment variable when it is set, otherwise
// GetAddress on the session bus, whose error text goes to *error. With no address it returns a
// connection under an unused name, which is not connected, so Client::isConnected() reports false.
QDBusConnection connectA11y(QString *error) {
    QString address = qEnvironmentVariable("TOVIMBRA_TEST_A11Y_BUS");
    if (address.isEmpty()) {
        QDBusInterface bus(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                           QStringLiteral("org.a11y.Bus"), QDBusConnection::sessionBus());
        const QDBusReply<QString> reply = bus.call(QStringLiteral("GetAddress"));
        if (reply.isValid()) address = reply.value();
        else *error = reply.error().message();
    }
    if (address.isEmpty()) return QDBusConnection(QStringLiteral("tst-a11y-none"));
    return QDBusConnection::connectToBus(address, QStringLiteral("tst-a11y"));
}
}  // namespace

Q_DECLARE_METATYPE(Wire)
Q_DECLARE_METATYPE(WireList)

QDBusArgument &operator<<(QDBusArgument &arg, const Wire &w) {
    arg.beginStructure();
    arg << w.service << w.path;
    arg.endStructure();
    return arg;
}
const QDBusArgument &operator>>(const QDBusArgument &arg, Wire &w) {
    arg.beginStructure();
    arg >> w.service >> w.path;
    arg.endStructure();
    return arg;
}

namespace atspi {

Client::Client() : m_bus(connectA11y(&m_error)) {
    // Registration must happen before children() streams a GetChildren reply into a WireList.
    qDBusRegisterMetaType<Wire>();
    qDBusRegisterMetaType<WireList>();
    // When an address was found but connecting failed, the reason comes from the connection
    // itself.
    if (!m_bus.isConnected() && m_error.isEmpty()) m_error = m_bus.lastError().message();
}

// Drops the named connection, so a later Client opens a new one rather than getting this one back.
Client::~Client() { QDBusConnection::disconnectFromBus(QStringLiteral("tst-a11y")); }

bool Client::isConnected() const { return m_bus.isConnected(); }

// Lists the registry root's children and asks the accessibility bus daemon which process owns each
// one's bus name. The first whose pid matches is returned, and a child whose owner lookup fails is
// skipped.
std::optional<Ref> Client::application(qint64 pid) {
    const Ref root{QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/accessible/root")};
    for (const Ref &app : children(root)) {
        const QDBusReply<uint> owner = m_bus.interface()->servicePid(app.service);
        if (owner.isValid() && qint64(owner.value()) == pid) return app;
    }
    return std::nullopt;
}

std::optional<QRect> Client::extents(const Ref &ref, Coords coords) {
    QDBusMessage msg = QDBusMessage::createMethodCall(ref.service, ref.path, QStringLiteral("org.a11y.atspi.Component"),
                                                      QStringLiteral("GetExtents"));
    msg << uint(coords);
    const QDBusMessage reply = m_bus.call(msg);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
    // GetExtents answers a (iiii) structure of x, y, width and height, read in that order.
    const QDBusArgument arg = reply.arguments().first().value<QDBusArgument>();
    int x = 0, y = 0, w = 0, h = 0;
    arg.beginStructure();
    arg >> x >> y >> w >> h;
    arg.endStructure();
    return QRect(x, y, w, h);
}

// Reads Name as a property through the standard Properties interface. On failure it warns with the
// path and the error, then returns an empty string.
QString Client::name(const Ref &ref) {
    QDBusMessage msg = QDBusMessage::createMethodCall(ref.service, ref.path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    msg << kAccessible << QStringLiteral("Name");
    const QDBusReply<QDBusVariant> reply = m_bus.call(msg);
    if (!reply.isValid()) qWarning("atspi: no name for %s: %s", qPrintable(ref.path), qPrintable(reply.error().message()));
    return reply.isValid() ? reply.value().variant().toString() : QString();
}

QString Client::roleName(const Ref &ref) {
    const QDBusReply<QString> reply =
        m_bus.call(QDBusMessage::createMethodCall(ref.service, ref.path, kAccessible, QStringLiteral("GetRoleName")));
    return reply.isValid() ? reply.value() : QString();
}

// GetState answers an array of 32-bit words: the first holds state bits 0 to 31 and the second
// bits 32 to 63, so Showing (25) is bit 25 of the first word. Fewer words leave the high bits
// zero, and an error reply gives 0, with no state set.
quint64 Client::states(const Ref &ref) {
    const QDBusMessage reply =
        m_bus.call(QDBusMessage::createMethodCall(ref.service, ref.path, kAccessible, QStringLiteral("GetState")));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return 0;
    QList<uint> words;
    reply.arguments().first().value<QDBusArgument>() >> words;
    quint64 bits = 0;
    if (words.size() > 0) bits |= words[0];
    if (words.size() > 1) bits |= quint64(words[1]) << 32;
    return bits;
}

// Each child arrives as a (so) pair and becomes a Ref with the path as plain text. An error reply
// gives an empty list, which application() and walk() treat as having no children.
QList<Ref> Client::children(const Ref &ref) {
    const QDBusMessage reply =
        m_bus.call(QDBusMessage::createMethodCall(ref.service, ref.path, kAccessible, QStringLiteral("GetChildren")));
    QList<Ref> out;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return out;
    WireList wires;
    reply.arguments().first().value<QDBusArgument>() >> wires;
    for (const Wire &w : wires) out << Ref{w.service, w.path.path()};
    return out;
}

// Depth-first walk with an explicit stack. Each kept object costs GetState, GetRoleName and a Name
// read, plus one GetChildren call unless it sits at maxDepth.
QList<Node> Client::walk(const Ref &root, bool showingOnly, int maxDepth) {
    QList<Node> out;
    struct Item {
        Ref ref;
        int depth;
    };
    QList<Item> todo{{root, 0}};
    while (!todo.isEmpty()) {
        const Item it = todo.takeLast();
        // Null references, including the AT-SPI null path, are dropped without a node.
        if (it.ref.isNull()) continue;
        Node n;
        n.ref = it.ref;
        n.depth = it.depth;
        n.states = states(it.ref);
        // States are read first, so an object that is not showing is dropped before its role and
        // name are fetched, and its subtree is never visited. The root (depth 0) is kept whatever
        // its states.
        if (showingOnly && it.depth > 0 && !n.has(Showing)) continue;
        n.role = roleName(it.ref);
        n.name = name(it.ref);
        out << n;
        // Objects at maxDepth are listed but not expanded: with maxDepth 0 the result is the root
        // alone.
        if (it.depth >= maxDepth) continue;
        const QList<Ref> kids = children(it.ref);
        // Children are pushed in reverse so that takeLast() pops the first child next, which keeps
        // tree order: children a, b, c give a and its subtree, then b, then c.
        for (auto k = kids.rbegin(); k != kids.rend(); ++k) todo << Item{*k, it.depth + 1};
    }
    return out;
}

// Uses walk()'s defaults, so only showing objects within 60 levels are searched. The name must
// match exactly, so an empty name matches only unnamed objects.
std::optional<Node> Client::find(const Ref &root, const QString &role, const QString &name) {
    for (const Node &n : walk(root))
        if ((role.isEmpty() || n.role == role) && n.name == name) return n;
    return std::nullopt;
}

QString Client::text(const Ref &ref) {
    QDBusMessage msg = QDBusMessage::createMethodCall(ref.service, ref.path, QStringLiteral("org.a11y.atspi.Text"),
                                                      QStringLiteral("GetText"));
    // Start offset 0 and end offset -1 ask for the text through to its end.
    msg << 0 << -1;
    const QDBusReply<QString> reply = m_bus.call(msg);
    return reply.isValid() ? reply.value() : QString();
}

// Looks the action up by name in GetActions, then calls DoAction with its position in that list,
// because DoAction takes an index.
bool Client::doAction(const Ref &ref, const QString &action) {
    const QDBusMessage actions =
        m_bus.call(QDBusMessage::createMethodCall(ref.service, ref.path, kAction, QStringLiteral("GetActions")));
    if (actions.type() != QDBusMessage::ReplyMessage || actions.arguments().isEmpty()) return false;
    // a(sss): name, description, key binding.
    const QDBusArgument arg = actions.arguments().first().value<QDBusArgument>();
    int index = -1, i = 0;
    arg.beginArray();
    while (!arg.atEnd()) {
        QString actionName, description, keys;
        arg.beginStructure();
        arg >> actionName >> description >> keys;
        arg.endStructure();
        // With duplicate names the first one's index is kept. The loop still reads every entry
        // before endArray().
        if (actionName == action && index < 0) index = i;
        ++i;
    }
    arg.endArray();
    if (index < 0) return false;
    QDBusMessage call = QDBusMessage::createMethodCall(ref.service, ref.path, kAction, QStringLiteral("DoAction"));
    call << index;
    const QDBusReply<bool> done = m_bus.call(call);
    // Also false when the call fails or the object answers false.
    return done.isValid() && done.value();
}


// Indents two spaces per depth: a focused node at depth 2 reads as four spaces, then push button
// 'OK' [focused].
QString Client::dump(const QList<Node> &nodes) {
    QString out;
    for (const Node &n : nodes) {
        out += QString(n.depth * 2, QLatin1Char(' ')) + n.role + QStringLiteral(" '") + n.name + QLatin1Char('\'');
        if (n.has(Focused)) out += QStringLiteral(" [focused]");
        if (n.has(Checked)) out += QStringLiteral(" [checked]");
        out += QLatin1Char('\n');
    }
    return out;
}

}  // namespace atspi
