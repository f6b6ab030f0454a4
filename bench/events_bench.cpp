// events_bench: a reply of 2,000 events turned into the events tab's grouped list (decoding,
// the upcoming/history split, sorting, month groups and their headings, the list model),
// against the plain JSON parse of the same reply; prints the ratio (target: under 3).
//   events_bench [events, default 2000]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/core/i18n.h"
#include "app/core/json.h"
#include "app/meetings/eventsstate.h"
#include "support/testenv.h"

namespace {
// An odd count, so median takes the true middle value, the 8th of 15.
constexpr int kRounds = 15;

QByteArray reply(int n) {
    const char *kinds[] = {"MEETING", "EVENT", "INTERVIEW", "STUDY", "CONVERSATION", "PERSONAL", "OTHER"};
    // The fixed seed repeats the same offsets each run, though the dates move with the current
    // time.
    QRandomGenerator rng(42);
    const QDateTime base = QDateTime::currentDateTimeUtc();
    QByteArray out = R"({"items":[)";
    for (int i = 0; i < n; ++i) {
        // Dates fall within about 400 days on either side of now at a random second of the day, so
        // both the upcoming side and the history side get events.
        const QDateTime when = base.addSecs(qint64(rng.bounded(-400, 400)) * 86400 + rng.bounded(86400));
        QByteArray e = R"({"id":"e)" + QByteArray::number(i) + R"(","name":"Event number )" + QByteArray::number(i) +
                       R"( with the team","kind":")" + kinds[i % 7] + R"(","venue":"Room )" +
                       QByteArray::number(i % 40) + R"(","tag":"tag)" + QByteArray::number(i % 9) +
                       R"(","sessionCount":)" + QByteArray::number(i % 5) + R"(,"access":"owner","createdAt":")" +
                       base.addDays(-500).toString(Qt::ISODateWithMs).toLatin1() + '"';
        // Every 13th event, starting at i 0, has no date, and every 11th gets an endedAt, so event
        // 0 has an end time but no date.
        if (i % 13) e += R"(,"date":")" + when.toString(Qt::ISODateWithMs).toLatin1() + '"';
        if (i % 11 == 0) e += R"(,"endedAt":")" + when.toString(Qt::ISODateWithMs).toLatin1() + '"';
        out += e + (i + 1 < n ? "}," : "}");
    }
    return out + "]}";
}

// For an even count this takes the upper of the two middle values.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? std::max(1, atoi(argv[1])) : 2000;
    I18n::instance().setAssetDir(testenv::distDir() + QStringLiteral("/data/ui_assets"));
    testenv::run(I18n::instance().init());
    // The grouping and its headings are timed under the "th" language.
    testenv::run(I18n::instance().setLang(QStringLiteral("th")));
    const QByteArray bytes = reply(n);

    std::vector<double> plain, grouped, decoded;
    int rows = 0;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer t;
        t.start();
        // The plain parse is timed on its own, as the baseline.
        const QJsonDocument doc = QJsonDocument::fromJson(bytes);
        plain.push_back(double(t.nsecsElapsed()));
        if (doc.isNull()) return 1;

        // The grouped time runs from here, so it covers decoding as well as grouping and the
        // model.
        t.restart();
        const QVariantList items = json::decodeStrict(bytes).toMap().value(QStringLiteral("items")).toList();
        decoded.push_back(double(t.nsecsElapsed()));
        // The second argument alternates with the round; the last round, 14, passes true, so rows
        // reports that side.
        const EventGrouping g = groupEvents(items, round % 2 == 0, QString(), QDateTime::currentDateTime());
        EventRows model;
        model.setRows(g.rows);
        grouped.push_back(double(t.nsecsElapsed()));
        rows = model.rowCount();
    }
    // Timings are stored in nanoseconds and shown here in milliseconds.
    const double p = median(plain) / 1e6, g = median(grouped) / 1e6;
    std::printf("events: %d (%d KiB), rows of the last side: %d\n", n, int(bytes.size() / 1024), rows);
    std::printf("plain JSON parse: %.2f ms, reply to grouped list: %.2f ms (decoding to variants: %.2f ms)\n", p, g,
                median(decoded) / 1e6);
    // The ratio includes decoding in the grouped time but compares it with fromJson alone.
    std::printf("ratio grouped/plain: %.2f (target under 3)\n", g / p);
    return 0;
}
