#pragma once
// Reading the members of a session page's reply, shared by the page and its parts: a member of
// another type than expected counts as absent, and numbers are read without the generic
// conversion (which would take "12" as a number).
#include <QString>
#include <QVariant>

namespace sessionfields {
QVariantMap mapOf(const QVariant &v);
QVariantList listOf(const QVariant &v);
// A whole number from a backend value; 0 for anything that is not a number.
qint64 whole(const QVariant &v);
// A session record's `durationSec` in seconds; 0 when absent, not a number or not above 0.
double duration(const QVariantMap &session);
// A list entry that is not text is shown in its text form.
QString entryText(const QVariant &v);
}  // namespace sessionfields
