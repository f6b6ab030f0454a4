// Uploads: recordings in resumable 40 MiB parts, live chunks and documents as multipart
// requests whose files are streamed from disk.
#include <QCoroNetworkReply>
#include <QCoroTimer>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QPointer>
#include <QStringDecoder>
#include <QTimer>
#include <cmath>
#include <stdexcept>

#include "app/core/api.h"

namespace {
using Body = json::Body;

// Ten minutes (600000 ms) bounds each part. Through effective(), it becomes the request's transfer
// timeout and is also passed to _send.
constexpr Api::ms kPartTimeout{600000};
// One minute bounds a probe; a probe that runs over gives no offset instead of an error.
constexpr Api::ms kProbeTimeout{60000};

// A whole number from a decoded JSON value (integers, or doubles without a fraction).
std::optional<qint64> wholeNumber(const QVariant &v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong: return v.toLongLong();
    case QMetaType::Double: {
        const double d = v.toDouble();
        // Below 2^53 every integer is exact in a double, so the cast loses nothing. For example,
        // 41943040.0 gives 41943040, while 1.5, NaN or 1e20 give nothing.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9007199254740992.0) return qint64(d);
        return std::nullopt;
    }
    // Strings, booleans and null are refused, so "42" sent as text is not an offset.
    default: return std::nullopt;
    }
}

// Decodes a probe reply with the charset it declares: UTF-8 for JSON without one, Latin-1
// for anything else without a charset we know.
QString decodeDeclared(const QByteArray &contentType, const QByteArray &body) {
    // The whole header is lowercased, so both the MIME type and the charset name compare without
    // regard to case.
    QByteArray type = contentType.trimmed().toLower();
    QByteArray charset;
    const QList<QByteArray> params = type.split(';');
    // Parameters follow the first ';', and a repeated charset keeps the last one. For example,
    // 'application/json; charset="UTF-8"' gives the MIME type application/json and the charset
    // utf-8.
    for (qsizetype i = 1; i < params.size(); ++i) {
        const QByteArray p = params[i].trimmed();
        if (p.startsWith("charset=")) {
            charset = p.mid(8).trimmed();
            if (charset.size() >= 2 && charset.startsWith('"') && charset.endsWith('"'))
                charset = charset.mid(1, charset.size() - 2);
        }
    }
    const QByteArray mime = params.value(0).trimmed();
    if (!charset.isEmpty()) {
        // An unknown charset name leaves the decoder invalid, and decoding falls through to the
        // defaults below.
        QStringDecoder dec(charset.constData());
        if (dec.isValid()) return dec.decode(body);
    }
    if (mime == "application/json") return QString::fromUtf8(body);
    return QString::fromLatin1(body);
}

// A reply that is not a map gives an invalid QVariant, which callers treat as a missing member.
QVariant member(const QVariant &reply, const char *name) { return reply.toMap().value(QLatin1String(name)); }

// One part of the file as the body of its request, read from disk as it is sent.
class PartDevice : public QIODevice {
public:
    // The file is not touched until open(); the part covers file bytes [offset, offset + length).
    PartDevice(const QString &path, qint64 offset, qint64 length) : m_file(path), m_offset(offset), m_length(length) {}
    bool open(OpenMode mode) override {
        // The file must open and reach the part's start before the device reports itself open; if
        // either step fails, the device stays closed.
        if (!m_file.open(QIODevice::ReadOnly) || !m_file.seek(m_offset)) return false;
        return QIODevice::open(mode);
    }
    void close() override {
        QIODevice::close();
        m_file.close();
    }
    // Random access with a fixed size lets a reader rewind with reset() or seek() and learn the
    // body length without reading it.
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_length; }
    // Device position p maps to file position m_offset + p; the base seek runs first so that pos()
    // moves with it.
    bool seek(qint64 pos) override { return QIODevice::seek(pos) && m_file.seek(m_offset + pos); }
    bool reset() override { return seek(0); }

protected:
    qint64 readData(char *data, qint64 max) override {
        // For example, a part at offset 41943040 with length 10, read at pos 4, has 6 bytes left,
        // taken from file position 41943044.
        const qint64 left = m_length - pos();
        if (left <= 0) return -1;
        // The file is seeked again whenever its position has drifted from where this device
        // expects to read.
        if (m_file.pos() != m_offset + pos() && !m_file.seek(m_offset + pos())) return -1;
        const qint64 n = m_file.read(data, std::min(max, left));
        return n == 0 ? -1 : n;  // a file cut short must fail the part, not hang it
    }
    // The device is read-only: any write fails.
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QFile m_file;
    qint64 m_offset, m_length;
};
}  // namespace

// ---- resumable parts -------------------------------------------------------------------

QCoro::Task<QVariantMap> Api::uploadChunked(QVariant eventId, QString file, QString filename, json::Body extra,
                                            Progress onProgress) {
    // The size is taken once, here, and sent in the set-up body. _sendParts later reads no further
    // than the smaller of this size and the file's current size.
    const QFileInfo info(file);
    if (!info.isFile()) throw std::runtime_error("upload: the file cannot be read");
    const qint64 size = info.size();
    Body b = Body::object();
    // Keys from extra are copied first, so filename and size, written afterwards, replace any keys
    // of the same name; an extra that is not an object is ignored.
    if (extra.is_object())
        for (auto it = extra.begin(); it != extra.end(); ++it) b[it.key()] = it.value();
    b["filename"] = filename.toStdString();
    b["size"] = size;
    const QString path = QStringLiteral("/events/") + json::idText(eventId) + QStringLiteral("/upload/init");
    // The set-up reply must carry a session map. Its id names the part and complete endpoints, and
    // the whole map is what the caller gets back.
    const QVariant session = member(co_await post(path, std::move(b)), "session");
    if (session.typeId() != QMetaType::QVariantMap) throw std::runtime_error("upload: set-up reply without a session");
    co_return co_await _sendParts(session.toMap(), file, size, std::move(onProgress));
}

// Like uploadChunked, but it sets up an upload in an existing session and sends no extra fields.
QCoro::Task<QVariantMap> Api::uploadIntoSession(QVariant sessionId, QString file, QString filename,
                                                Progress onProgress) {
    const QFileInfo info(file);
    if (!info.isFile()) throw std::runtime_error("upload: the file cannot be read");
    const qint64 size = info.size();
    const QString path = QStringLiteral("/sessions/") + json::idText(sessionId) + QStringLiteral("/upload/init");
    Body b{{"filename", filename.toStdString()}, {"size", size}};
    const QVariant session = member(co_await post(path, std::move(b)), "session");
    if (session.typeId() != QMetaType::QVariantMap) throw std::runtime_error("upload: set-up reply without a session");
    co_return co_await _sendParts(session.toMap(), file, size, std::move(onProgress));
}

// The file goes up part by part, each part sent at the offset the server last acknowledged. A
// failed round waits, probes for the held offset and retries, and once the offset reaches the size
// a complete request is posted. The set-up session map is returned unchanged.
QCoro::Task<QVariantMap> Api::_sendParts(QVariantMap session, QString file, qint64 size, Progress onProgress) {
    const QString sid = json::idText(session.value(QStringLiteral("id")));
    const QString partPath = QStringLiteral("/sessions/") + sid + QStringLiteral("/upload/part?offset=");
    {
        QFile f(file);  // closed on every way out of this block
        // This handle only proves the file is readable and gives its current size each round; the
        // bytes themselves go through a separate PartDevice for each part.
        if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("upload: the file cannot be opened");
        qint64 offset = 0;
        // failures counts failed rounds in a row; any part the server moves past resets it to
        // zero.
        int failures = 0;
        // For example, with 40 MiB parts a 100 MiB file goes up at offsets 0, 40 MiB and 80 MiB,
        // the last part 20 MiB long.
        while (offset < size) {
            std::exception_ptr failure;
            {
                // Up to a part of what the file holds now (a read would give no more).
                const qint64 length = std::min(kPartSize, std::min(size, f.size()) - offset);
                if (length <= 0) {
                    // The file shrank since its size was taken: sending nothing would never
                    // move on, so it counts as a failed part.
                    failure = std::make_exception_ptr(std::runtime_error("upload: the file is shorter than its size"));
                } else {
                    QNetworkRequest req = request(partPath + QString::number(offset), Access::Bearer, false);
                    req.setRawHeader("Content-Type", "application/octet-stream");
                    req.setHeader(QNetworkRequest::ContentLengthHeader, length);
                    req.setTransferTimeout(int(effective(kPartTimeout).count()));
                    // The part is read from disk as it is sent; the device goes with the reply,
                    // and is closed here as soon as the exchange is over.
                    auto *body = new PartDevice(file, offset, length);
                    // A part that cannot be opened ends the whole upload; it is not retried.
                    if (!body->open(QIODevice::ReadOnly)) {
                        delete body;
                        throw std::runtime_error("upload: the file cannot be read");
                    }
                    // The reply may delete the device together with itself; the QPointer then
                    // reads null, so the cleanup below never touches freed memory.
                    const QPointer<QIODevice> device(body);
                    // The reply adopts the device only if post returns one. Otherwise the device
                    // stays without a parent and is deleted below.
                    Exchange ex = [req, body](QNetworkAccessManager &http) -> QNetworkReply * {
                        QNetworkReply *reply = http.post(req, body);
                        if (reply) body->setParent(reply);  // from here the reply owns it
                        return reply;
                    };
                    QVariant reply;
                    std::exception_ptr sendFailure;
                    // The failure is stored, not handled inside the catch, because the cleanup,
                    // wait and probe that follow must run outside any handler, and a handler may
                    // not co_await.
                    try {
                        reply = co_await _send(std::move(ex), true, kPartTimeout);
                    } catch (...) {
                        sendFailure = std::current_exception();
                    }
                    // Closing releases the file at once; the device is deleted here only when no
                    // reply took it.
                    if (device) {
                        device->close();
                        if (!device->parent()) delete device.data();
                    }
                    if (sendFailure) {
                        // Only ApiError is caught here, so any other exception from the send ends
                        // the upload. A 401 ends it too; every other status becomes this round's
                        // failure.
                        try {
                            std::rethrow_exception(sendFailure);
                        } catch (const ApiError &e) {
                            if (e.status == 401) throw;  // signed out: nothing to retry
                            failure = sendFailure;
                        }
                    }
                    if (!failure) {
                        const auto next = wholeNumber(member(reply, "offset"));
                        // A reply without a usable offset is not retried: it ends the upload.
                        if (!next) throw std::runtime_error("upload: part reply without a whole-number offset");
                        if (*next <= offset) {
                            // A reply that does not move past the part's start would resend it
                            // for ever: count it as a failure, but go on from where it points.
                            failure = std::make_exception_ptr(ApiError(200, QStringLiteral("upload_stalled")));
                            // A negative offset is ignored. For example, a part sent at 80 MiB
                            // answered with 40 MiB is a failure that resumes from 40 MiB, unless
                            // the probe says otherwise.
                            if (*next >= 0) offset = *next;
                        } else {
                            offset = *next;
                            failures = 0;
                            // For example, 40 MiB of 100 MiB reports 0.4; an offset beyond the
                            // size reports 1.0.
                            if (onProgress) onProgress(std::min(1.0, double(offset) / double(size)));
                            // An accepted part goes straight on to the next one, with no wait or
                            // probe.
                            continue;
                        }
                    }
                }
            }
            // The upload gives up only after more than kMaxPartFailures failures in a row,
            // rethrowing the latest one.
            if (++failures > kMaxPartFailures) std::rethrow_exception(failure);
            // Waits grow linearly: 2 s, then 4 s, then 6 s, and so on.
            const ms wait{2000 * failures};
            // When the sleeper hook is set, it replaces the real timer.
            if (sleeper)
                co_await sleeper(wait);
            else
                co_await QCoro::sleepFor(wait);
            // The server's held offset replaces the local one only when the probe yields one;
            // otherwise the retry starts from the current offset.
            if (const auto held = co_await probe(sid)) offset = *held;
        }
    }
    // This runs only after the offset has reached the size, and after the size-check handle has
    // closed.
    co_await post(QStringLiteral("/sessions/") + sid + QStringLiteral("/upload/complete"));
    co_return session;
}

// Posts a one-byte body at offset -1 and reads the held offset from the reply, whatever its
// status. A timeout, a body that is not a JSON object, or a missing, fractional or negative offset
// gives nothing.
QCoro::Task<std::optional<qint64>> Api::probe(QString sid) {
    // Straight to the HTTP client: no 401 rule, no error mapping, any status is read.
    QNetworkRequest req = request(QStringLiteral("/sessions/") + sid + QStringLiteral("/upload/part?offset=-1"),
                                  Access::Bearer, false);
    req.setRawHeader("Content-Type", "application/octet-stream");
    QNetworkReply *raw = m_http.post(req, QByteArray(1, '\0'));
    // The reply is scheduled for deletion on every way out of the probe, including each early
    // co_return.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(raw, [](QNetworkReply *r) { r->deleteLater(); });
    // A stalled probe must not hold the upload: after its limit it counts as one more
    // probe that told us nothing.
    try {
        co_await finishWithin(raw, kProbeTimeout);
    } catch (const ApiError &) {
        co_return std::nullopt;
    }
    // The body is decoded by its declared charset and then re-encoded as UTF-8, since
    // QJsonDocument reads only UTF-8.
    const QString text = decodeDeclared(raw->header(QNetworkRequest::ContentTypeHeader).toByteArray(), raw->readAll());
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isObject()) co_return std::nullopt;
    const auto held = wholeNumber(doc.object().value(QStringLiteral("offset")).toVariant());
    // A negative offset is refused, so the caller keeps its own offset.
    if (!held || *held < 0) co_return std::nullopt;
    co_return held;
}

// ---- multipart -------------------------------------------------------------------------

QString Api::_mimeOf(const QString &filename) {
    // The table is built once, on first use, and shared by all calls.
    static const QHash<QString, QString> table{
        {QStringLiteral("pdf"), QStringLiteral("application/pdf")},
        {QStringLiteral("jpg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("jpeg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("png"), QStringLiteral("image/png")},
        {QStringLiteral("heic"), QStringLiteral("image/heic")},
        {QStringLiteral("webp"), QStringLiteral("image/webp")},
        {QStringLiteral("doc"), QStringLiteral("application/msword")},
        {QStringLiteral("docx"), QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document")},
        {QStringLiteral("xls"), QStringLiteral("application/vnd.ms-excel")},
        {QStringLiteral("xlsx"), QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet")},
        {QStringLiteral("ppt"), QStringLiteral("application/vnd.ms-powerpoint")},
        {QStringLiteral("pptx"),
         QStringLiteral("application/vnd.openxmlformats-officedocument.presentationml.presentation")},
        {QStringLiteral("txt"), QStringLiteral("text/plain")},
        {QStringLiteral("csv"), QStringLiteral("text/csv")},
        {QStringLiteral("mp4"), QStringLiteral("video/mp4")},
        {QStringLiteral("mov"), QStringLiteral("video/quicktime")},
        {QStringLiteral("mp3"), QStringLiteral("audio/mpeg")},
        {QStringLiteral("m4a"), QStringLiteral("audio/mp4")},
    };
    const QString name = filename.toLower();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Only the text after the last dot counts: "Report.Final.PDF" gives pdf. "README" and "notes."
    // give an empty extension, which falls back to application/octet-stream.
    const QString ext = dot < 0 ? QString() : name.mid(dot + 1);
    return table.value(ext, QStringLiteral("application/octet-stream"));
}

// Only the double quote, CR and LF are percent-encoded, so the name cannot close the quoted
// filename or begin a new header line. All other bytes, UTF-8 included, pass unchanged; for
// example, a"b becomes a%22b.
QByteArray Api::multipartFileName(const QString &name) {
    QByteArray out;
    const QByteArray utf8 = name.toUtf8();
    // Escapes only grow the output, so the input size is a lower bound.
    out.reserve(utf8.size());
    for (const char c : utf8) {
        if (c == '"')
            out += "%22";
        else if (c == '\r')
            out += "%0D";
        else if (c == '\n')
            out += "%0A";
        else
            out += c;
    }
    return out;
}

QCoro::Task<QVariant> Api::sendMultipart(QString path, QList<QPair<QByteArray, QByteArray>> fields, FilePart file,
                                         ms timeout) {
    // Until it is released below, the unique_ptr owns the multipart; the throw on a failed open
    // deletes it along with its child file.
    auto multipart = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
    for (const auto &[name, value] : fields) {
        QHttpPart text;
        text.setRawHeader("Content-Disposition", "form-data; name=\"" + name + "\"");
        text.setBody(value);
        multipart->append(text);
    }
    // The file is parented to the multipart, so it lives and dies with it.
    auto *device = new QFile(file.path, multipart.get());
    if (!device->open(QIODevice::ReadOnly)) throw std::runtime_error("upload: the file cannot be opened");
    QHttpPart filePart;
    filePart.setRawHeader("Content-Disposition", "form-data; name=\"" + file.field + "\"; filename=\"" +
                                                     multipartFileName(file.filename) + "\"");
    filePart.setRawHeader("Content-Type", file.contentType);
    filePart.setBodyDevice(device);
    multipart->append(filePart);

    const QNetworkRequest req = request(path, Access::Bearer, false);
    // The reply owns the multipart (and with it the file) from the moment it exists.
    QHttpMultiPart *mp = multipart.release();
    // Both QPointers read null once the reply has deleted the multipart and its file, so the
    // cleanup below touches only live objects.
    const QPointer<QHttpMultiPart> owned(mp);
    QPointer<QFile> opened(device);
    // As with the parts, the reply adopts the multipart only if post returns one.
    Exchange ex = [req, mp](QNetworkAccessManager &http) -> QNetworkReply * {
        QNetworkReply *reply = http.post(req, mp);
        if (reply) mp->setParent(reply);
        return reply;
    };
    std::exception_ptr failure;
    QVariant result;
    // The failure is held until cleanup has run, so the file is closed on both success and error.
    try {
        result = co_await _send(std::move(ex), true, timeout);
    } catch (...) {
        failure = std::current_exception();
    }
    // The reply is only scheduled for deletion: release the file now, so the caller may
    // delete it as soon as this returns.
    if (opened) opened->close();
    // The multipart is deleted here only if no reply ever adopted it.
    if (owned && !owned->parent()) delete owned.data();
    if (failure) std::rethrow_exception(failure);
    co_return result;
}

// The chunk is sent with its index and start as form fields under the file name c<idx>.m4a; idx 7
// gives c7.m4a. The reply is dropped and the limit is three minutes.
QCoro::Task<> Api::chunk(QVariant sessionId, int idx, qint64 start, QString file) {
    const QByteArray index = QByteArray::number(idx);
    QList<QPair<QByteArray, QByteArray>> fields{{"idx", index}, {"start", QByteArray::number(start)}};
    FilePart part{"chunk", file, QStringLiteral("c") + QString::fromLatin1(index) + QStringLiteral(".m4a"), "audio/mp4"};
    const QString path = QStringLiteral("/sessions/") + json::idText(sessionId) + QStringLiteral("/chunks");
    co_await sendMultipart(path, std::move(fields), std::move(part), ms(180000));
}

QCoro::Task<QVariant> Api::uploadDoc(QVariant eventId, QString file, QString filename, QVariantMap opts) {
    QList<QPair<QByteArray, QByteArray>> fields;
    // eventId is sent only when it is valid and non-null.
    if (eventId.isValid() && !eventId.isNull()) fields.append({"eventId", json::idText(eventId).toUtf8()});
    // The everyone field is always sent: "1" when true, empty otherwise.
    fields.append({"everyone", opts.value(QStringLiteral("everyone")).toBool() ? QByteArray("1") : QByteArray()});
    fields.append({"emails", opts.value(QStringLiteral("emails")).toString().toUtf8()});
    // The content type comes from the file name's extension, and the upload is allowed ten
    // minutes.
    FilePart part{"file", file, filename, _mimeOf(filename).toLatin1()};
    co_return co_await sendMultipart(QStringLiteral("/docs/upload"), std::move(fields), std::move(part), ms(600000));
}

QCoro::Task<QVariant> Api::parseEventVoice(QString file) {
    FilePart part{"audio", file, QStringLiteral("cmd.m4a"), "audio/mp4"};
    // The recording has no form fields, a fixed name and a 90-second limit.
    co_return co_await sendMultipart(QStringLiteral("/events/parse"), {}, std::move(part), ms(90000));
}
