// The embedding on Windows: a Qt Quick view as the host window's child, running the
// application library data\app.so through its named entry point. Needs a Qt for Windows, so
// it is built only with -DTOVIMBRA_WIN32_QT=ON (see ../CMakeLists.txt).
#include <windows.h>

#include <cstdio>

#include <QFileInfo>
#include <QGuiApplication>
#include <QLibrary>
#include <QQuickView>
#include <QTimer>

#include "embedding.h"
#include "host/extensions.h"
#include "platform/browsersignin.h"
#include "platform/hostcontext.h"
#include "qt/qt_registrar.h"
#include "qt/qt_windows_facilities.h"
#include "window_modes.h"

namespace host {
namespace {

QString FromWide(const std::wstring &text) { return QString::fromStdWString(text); }

void Fail(const QString &line) { std::fprintf(stderr, "ostrelin: %s\n", qPrintable(line)); }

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

    std::function<void()> afterFrame;  // once, before the callbacks

private:
    void ArmFrameSignal() {
        QObject::connect(
            view_, &QQuickWindow::frameSwapped, view_,
            // Emitted on the render thread; the context object queues the call to the UI thread.
            [this] {
                if (afterFrame) std::exchange(afterFrame, nullptr)();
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

// The view is a native child window from the start: made inside a hidden parking window until
// the host makes it the child of its own window. Qt draws a window only once it is exposed,
// and a child of a hidden window is not; a layered window is exposed as soon as it is shown,
// so the view stays layered (fully opaque) until its first frame, and the host window can be
// shown after that frame, as it must.
class QtController : public ViewController {
public:
    QtController(int width, int height, const ProjectPaths &project) {
        parking_ = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, width, height, nullptr, nullptr,
                                   GetModuleHandleW(nullptr), nullptr);
        parent_.reset(QWindow::fromWinId(reinterpret_cast<WId>(parking_)));
        view_ = std::make_unique<QQuickView>(parent_.get());
        engine_ = std::make_unique<QtEngine>(view_.get());
        const qreal ratio = view_->devicePixelRatio() > 0 ? view_->devicePixelRatio() : 1.0;
        view_->resize(qRound(width / ratio), qRound(height / ratio));
        view_->create();
        HWND view = reinterpret_cast<HWND>(view_->winId());
        SetWindowLongPtrW(view, GWL_EXSTYLE, GetWindowLongPtrW(view, GWL_EXSTYLE) | WS_EX_LAYERED);
        SetLayeredWindowAttributes(view, 0, 255, LWA_ALPHA);
        engine_->afterFrame = [view] {
            SetWindowLongPtrW(view, GWL_EXSTYLE, GetWindowLongPtrW(view, GWL_EXSTYLE) & ~WS_EX_LAYERED);
        };

        context_.view = view_.get();
        context_.assetDir = FromWide(project.assetFolder);
        context_.icuDataPath = FromWide(project.icuDataFile);
        context_.appLibrary = FromWide(project.applicationLibrary);
        for (const std::string &argument : project.entryArguments)
            context_.args.append(QByteArray::fromStdString(argument));
        context_.rootReady = [engine = engine_.get()] { engine->RootReady(); };
        // The host's own message loop, not a Qt event loop, runs the program.
        context_.exit = [](int code) { PostQuitMessage(code); };

        if (!QFileInfo::exists(context_.appLibrary)) {
            Fail(QStringLiteral("application library not found: ") + context_.appLibrary);
            return;
        }
        library_.setFileName(context_.appLibrary);
        if (!library_.load()) {
            Fail(QStringLiteral("application library could not be loaded: ") + library_.errorString());
            return;
        }
        const QByteArray entryName = project.entryPoint.empty() ? QByteArray(TOVIMBRA_ENTRY_POINT)
                                                                : QByteArray::fromStdString(project.entryPoint);
        entry_ = reinterpret_cast<TovimbraEntryPoint>(library_.resolve(entryName.constData()));
        if (!entry_) {
            Fail(QStringLiteral("application library has no entry point ") + QString::fromLatin1(entryName));
            return;
        }
        // The entry point runs once the message loop turns: after the host has registered the
        // extensions, which the application looks up from its first line on.
        QTimer::singleShot(0, view_.get(), [this] { Start(); });
    }
    ~QtController() override {
        view_->setSource(QUrl());
        view_.reset();
        parent_.reset();
        if (parking_) DestroyWindow(parking_);
    }

    Engine *engine() override { return entry_ ? engine_.get() : nullptr; }
    HWND viewWindow() override { return reinterpret_cast<HWND>(view_->winId()); }
    // Qt handles the messages of its own window; the top-level's are the host's.
    std::optional<LRESULT> HandleTopLevelMessage(HWND, UINT, WPARAM, LPARAM) override { return std::nullopt; }
    void ForceRedraw() override {
        if (!view_->isVisible())
            view_->show();  // the child only: the host window stays hidden until the first frame
        else
            view_->update();
    }

private:
    void Start() {
        installSystemFacilities();
        InstallWindowsFacilities(view_.get());
        if (entry_(&context_) != 0) {
            Fail(QStringLiteral("the application's entry point failed"));
            PostQuitMessage(1);
        }
    }

    HWND parking_ = nullptr;
    std::unique_ptr<QWindow> parent_;
    std::unique_ptr<QQuickView> view_;
    std::unique_ptr<QtEngine> engine_;
    QLibrary library_;
    HostContext context_;
    TovimbraEntryPoint entry_ = nullptr;
};

class QtEmbedding : public Embedding {
public:
    std::unique_ptr<ViewController> CreateViewController(int width, int height, const ProjectPaths &project) override {
        if (!application_) {
            application_ = std::make_unique<QGuiApplication>(argc_, argv_);
            QGuiApplication::setApplicationName(QStringLiteral("Tovimbra"));
            QGuiApplication::setOrganizationName(QStringLiteral("Tovimbra"));
            prepareStart();
        }
        // A controller whose engine did not start still comes back: the host then ends the
        // program with the one line the controller wrote, not a second one of its own.
        return std::make_unique<QtController>(width, height, project);
    }
    UINT MonitorDpi(HMONITOR monitor) override { return window::MonitorDpi(monitor); }
    // Qt writes its messages through the C runtime's stderr, which the host has reopened.
    void ResyncOutputStreams() override {}
    int HandOverCallback(const std::string &address) override {
        const plat::HandOver result = plat::handOverCallback(QString::fromStdString(address));
        if (!result.line.isEmpty()) Fail(result.line);
        return result.exitCode;
    }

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
