// Joins the translation fragments of one language (assets/i18n/<lang>/*.json, one per area of
// the code) into the single table the program reads. A key defined twice is an error.
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

// Takes OUT then one or more fragments; too few arguments exits with 2. A read, parse or
// duplicate-key error exits with 1 before OUT is opened, so a failed merge leaves an existing OUT
// as it was.
int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: i18nmerge OUT.json FRAGMENT.json...\n");
        return 2;
    }
    QJsonObject merged;
    for (int i = 2; i < args.size(); ++i) {
        QFile f(args[i]);
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "i18nmerge: cannot read %s\n", qPrintable(args[i]));
            return 1;
        }
        QJsonParseError err{};
        const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &err);
        if (err.error != QJsonParseError::NoError || !doc.isObject()) {
            std::fprintf(stderr, "i18nmerge: %s: %s\n", qPrintable(args[i]), qPrintable(err.errorString()));
            return 1;
        }
        const QJsonObject o = doc.object();
        for (auto it = o.begin(); it != o.end(); ++it) {
            // Duplicates are checked against every earlier fragment, and the message names the
            // later file.
            if (merged.contains(it.key())) {
                std::fprintf(stderr, "i18nmerge: %s: key %s defined twice\n", qPrintable(args[i]),
                             qPrintable(it.key()));
                return 1;
            }
            merged.insert(it.key(), it.value());
        }
    }
    QFile out(args[1]);
    // Failing to open the output exits with 1 without a message.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 1;
    // QJsonObject keeps its keys sorted, so the output does not depend on the order of the
    // fragments.
    out.write(QJsonDocument(merged).toJson(QJsonDocument::Indented));
    return 0;
}
