// devserver: the stand-in backend for running the client locally.
//   devserver [--port N]    (default 8787, on 127.0.0.1)
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include <QGuiApplication>

#include "backend.h"

int main(int argc, char **argv) {
    // The sample documents are drawn with Qt's painter, which needs an application for its
    // fonts; the stand-in shows no window.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    int port = 8787;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) port = std::atoi(argv[++i]);
    }
    devserver::Backend *backend = nullptr;
    devserver::HttpServer server([&backend](const devserver::Request &r) { return backend->handle(r); });
    if (!server.start("127.0.0.1", port)) {
        std::fprintf(stderr, "devserver: cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    devserver::Backend b(server.origin());
    backend = &b;
    std::printf("devserver: stand-in backend on %s\n", server.origin().c_str());
    std::printf("devserver: demo account  e-mail: %s  password: %s\n", devserver::kDemoEmail, devserver::kDemoPassword);
    std::fflush(stdout);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    int sig = 0;
    sigwait(&set, &sig);
    server.stop();
    return 0;
}
