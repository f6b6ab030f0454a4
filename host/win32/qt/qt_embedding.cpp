// The embedding on Windows: a Qt Quick window hosted as the host window's child, running the
// application library data\app.so through its named entry point. Needs a Qt for Windows, so
// it is built only with -DTOVIMBRA_WIN32_QT=ON (see ../CMakeLists.txt).
#include <windows.h>
#include <shellscalingapi.h>

#include <cstdio>

#include <QGuiApplication>
#include <QLibrary>
#include <QQuickView>

#include "embedding.h"
#include "platform/hostcontext.h"
#include "qt/qt_registrar.h"

namespace host {
namespace {

QString FromWide(const std::wstring &text) { return QString::fromStdWString(text); }

class QtEngine : public Engine {
public:
    explicit QtEngine(QQuickView *view) : view_(view) {}

    Registrar *RegistrarFor(std::string_view) override {
        registrars_.push_back(std::make_unique<QtRegistrar>(view_));
        return registrars_.back().get();
    }
    void OnNextFrame(std::function<void()> callback) override {
        pending_.push_back(std::move(callback));
        // Frames drawn before the application's root is there show nothing of it: wait for it.
        if (rootReady_) ArmFrameSignal();
    }
    // The view is a child window and never receives the broadcast that top-level windows get:
    // pass it on to Qt's window, whose platform integration owns the font database.
    void ReloadSystemFonts() override { SendMessageW(reinterpret_cast<HWND>(view_->winId()), WM_FONTCHANGE, 0, 0); }

    void RootReady() {
        if (rootReady_) return;
        rootReady_ = true;
        if (!pending_.empty()) ArmFrameSignal();
        view_->update();
    }

private:
    void ArmFrameSignal() {
        QObject::connect(
            view_, &QQuickWindow::frameSwapped, view_,
            // Emitted on the render thread; the context object queues the call to the UI thread.
            [this] {
                auto callbacks = std::move(pending_);
                pending_.clear();
                for (auto &callback : callbacks) callback();
            },
            Qt::SingleShotConnection);
    }

    QQuickView *view_;
    std::vector<std::unique_ptr<QtRegistrar>> registrars_;
    std::vector<std::function<void()>> pending_;
    bool rootReady_ = false;
};

class QtController : public ViewController {
public:
    QtController(int width, int height, const ProjectPaths &project)
        : view_(std::make_unique<QQuickView>()), engine_(view_.get()) {
        view_->setFlags(Qt::FramelessWindowHint);
        view_->resize(width, height);
        view_->create();
        context_.view = view_.get();
        context_.assetDir = FromWide(project.assetFolder);
        context_.icuDataPath = FromWide(project.icuDataFile);
        context_.appLibrary = FromWide(project.applicationLibrary);
        for (const std::string &argument : project.entryArguments)
            context_.args.append(QByteArray::fromStdString(argument));
        context_.rootReady = [this] { engine_.RootReady(); };

        library_.setFileName(context_.appLibrary);
        const QByteArray entryName = project.entryPoint.empty() ? QByteArray(TOVIMBRA_ENTRY_POINT)
                                                                : QByteArray::fromStdString(project.entryPoint);
        auto entry = reinterpret_cast<TovimbraEntryPoint>(library_.resolve(entryName.constData()));
        started_ = entry && entry(&context_) == 0;
        if (!started_) std::fprintf(stderr, "%s\n", qPrintable(library_.errorString()));
    }
    ~QtController() override { view_->setSource(QUrl()); }

    Engine *engine() override { return started_ ? &engine_ : nullptr; }
    HWND viewWindow() override { return reinterpret_cast<HWND>(view_->winId()); }
    // Qt handles the messages of its own window; the top-level's are the host's.
    std::optional<LRESULT> HandleTopLevelMessage(HWND, UINT, WPARAM, LPARAM) override { return std::nullopt; }
    void ForceRedraw() override { view_->update(); }

private:
    std::unique_ptr<QQuickView> view_;
    QtEngine engine_;
    QLibrary library_;
    HostContext context_;
    bool started_ = false;
};

class QtEmbedding : public Embedding {
public:
    std::unique_ptr<ViewController> CreateViewController(int width, int height, const ProjectPaths &project) override {
        if (!application_) {
            application_ = std::make_unique<QGuiApplication>(argc_, argv_);
            QGuiApplication::setApplicationName(QStringLiteral("Tovimbra"));
            QGuiApplication::setOrganizationName(QStringLiteral("Tovimbra"));
        }
        auto controller = std::make_unique<QtController>(width, height, project);
        if (!controller->engine()) return nullptr;
        return controller;
    }
    UINT MonitorDpi(HMONITOR monitor) override {
        UINT x = 96, y = 96;
        return SUCCEEDED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &x, &y)) ? x : 96;
    }
    // Qt writes its messages through the C runtime's stderr, which the host has reopened.
    void ResyncOutputStreams() override {}

private:
    int argc_ = 1;
    char program_[9] = "ostrelin";
    char *argv_[2] = {program_, nullptr};
    std::unique_ptr<QGuiApplication> application_;
};

}  // namespace

Embedding &SystemEmbedding() {
    static QtEmbedding embedding;
    return embedding;
}

}  // namespace host
