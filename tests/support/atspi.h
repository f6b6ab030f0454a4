#pragma once
// A small AT-SPI client over QtDBus for tests: reaches the accessibility bus, finds an
// application by its process, walks its tree and reads role, name and states, and presses
// controls through their actions, as a screen reader would. Only for other processes: a
// program cannot walk its own tree with blocking calls.
#include <QDBusConnection>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <optional>

namespace atspi {

// One accessible object: the bus name of its application and its object path.
struct Ref {
    QString service;
    QString path;
    bool isNull() const { return service.isEmpty() || path.isEmpty() || path == QLatin1String("/org/a11y/atspi/null"); }
};

// What a walk saw of one object.
struct Node {
    Ref ref;
    QString role;   // the AT-SPI role name: "push button", "label", "text", "check box", ...
    QString name;
    QString description;
    quint64 states = 0;
    int depth = 0;
    bool has(int state) const { return (states >> state) & 1u; }
};

// AT-SPI state bits (a subset).
enum State {
    Active = 1,
    Checked = 4,
    Enabled = 8,
    Focusable = 11,
    Focused = 12,
    Selected = 23,
    Sensitive = 24,
    Showing = 25,
    Visible = 30,
};

// What extents are measured from.
enum Coords { Screen = 0, Window = 1 };

class Client {
public:
    // Connects to the accessibility bus of the session (TOVIMBRA_TEST_A11Y_BUS when set, else
    // org.a11y.Bus on the session bus). isConnected() tells whether it worked.
    Client();
    ~Client();
    bool isConnected() const;
    QString error() const { return m_error; }

    // The application whose bus name belongs to the process pid, if it has registered.
    std::optional<Ref> application(qint64 pid);

    QString name(const Ref &ref);
    QString roleName(const Ref &ref);
    quint64 states(const Ref &ref);
    QList<Ref> children(const Ref &ref);

    // Every object below root (root included), depth first, showing ones only when asked.
    QList<Node> walk(const Ref &root, bool showingOnly = true, int maxDepth = 60);
    // The first showing object with this role (any when empty) and name, if any.
    std::optional<Node> find(const Ref &root, const QString &role, const QString &name);

    // Where the object lies, on the screen or in its window, if it says.
    std::optional<QRect> extents(const Ref &ref, Coords coords = Screen);

    // The whole text of a text object (its Text interface), as a reader reads it out.
    QString text(const Ref &ref);

    // Runs the object's action of that name ("Press", "SetFocus", "Toggle"); false when it has none.
    bool doAction(const Ref &ref, const QString &action);

    // One line per object ("role 'name' [focused]"), for failure messages.
    static QString dump(const QList<Node> &nodes);

private:
    QDBusConnection m_bus;
    QString m_error;
};

}  // namespace atspi
