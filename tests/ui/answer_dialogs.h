#pragma once

#include <functional>

#include <QApplication>
#include <QObject>
#include <QTimer>

namespace tavrinel::testing {

// Calls `answer` with every modal dialog of type T that is open, from now
// until the returned timer is deleted. A modal dialog runs its own event
// loop, so a timer answers it from inside that loop.
template <typename T>
QTimer* AnswerDialogs(QObject* owner, std::function<void(T*)> answer) {
    auto* timer = new QTimer(owner);
    QObject::connect(timer, &QTimer::timeout, owner, [answer] {
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget()))
            answer(dialog);
    });
    timer->start(20);
    return timer;
}

} // namespace tavrinel::testing
