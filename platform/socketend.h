#pragma once
// How the sign-in listeners let go of a connection they accepted (TCP or local): answered and
// closed once the answer is sent, or dropped at once. Either way the socket no longer belongs
// to its listener, which may be gone before the socket is.
#include <QByteArray>
#include <QLocalSocket>
#include <QObject>
#include <QTimer>
#include <type_traits>

namespace plat::sockets {

template <typename Socket>
void answerAndClose(Socket *socket, const QByteArray &bytes) {
    socket->setParent(nullptr);
    QObject::disconnect(socket, &Socket::readyRead, nullptr, nullptr);
    for (QTimer *t : socket->template findChildren<QTimer *>(Qt::FindDirectChildrenOnly)) t->stop();
    QObject::connect(socket, &Socket::disconnected, socket, &QObject::deleteLater);
    socket->write(bytes);
    if constexpr (std::is_base_of_v<QLocalSocket, Socket>) {
        socket->disconnectFromServer();
        if (socket->state() == QLocalSocket::UnconnectedState) socket->deleteLater();
    } else {
        socket->disconnectFromHost();
        if (socket->state() == QAbstractSocket::UnconnectedState) socket->deleteLater();
    }
}

template <typename Socket>
void drop(Socket *socket) {
    socket->setParent(nullptr);
    QObject::disconnect(socket, nullptr, nullptr, nullptr);
    socket->abort();
    socket->deleteLater();
}

}  // namespace plat::sockets
