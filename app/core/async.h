#pragma once
#include <QCoroTask>
#include <exception>
#include <functional>

// Starts a task nobody awaits. Whatever it throws is handed to onError (or dropped), never
// to the event loop, where an escaping exception would end the program.
inline QCoro::Task<> detached(QCoro::Task<> task, std::function<void(std::exception_ptr)> onError = {}) {
    try {
        co_await std::move(task);
    } catch (...) {
        if (onError) onError(std::current_exception());
    }
}
