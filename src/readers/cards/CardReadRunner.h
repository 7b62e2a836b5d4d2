#pragma once

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

// Device calls off the user-interface thread. A device library may hang: each call runs on a
// thread of its own and the caller gets a time-out result after a few seconds. The device
// stays claimed until the call really returns, so no second call ever enters a library that
// is still busy; an attempt meanwhile gets the busy result at once.
enum class TCardDevice { IDCard, ICCard };

// Milliseconds a read may take before it counts as hung (tests shorten it).
int CardReadTimeout();
void SetCardReadTimeout(int milliseconds);

// Whether a call into the device is still running (also one that has timed out).
bool CardDeviceBusy(TCardDevice device);

inline const QString DeviceTimeoutText = QStringLiteral("设备无响应");
inline const QString DeviceBusyText = QStringLiteral("设备忙，上一次读卡尚未结束");

namespace CardReadDetail {
bool claim(TCardDevice device);
void release(TCardDevice device);
} // namespace CardReadDetail

// Runs `work` on its own thread. `done` is called once on the user-interface thread, while
// `context` lives: with the work's result, or with `failed(text)` on time-out or when the
// device is busy. A result that comes too late is discarded (Result::Discard).
template <class Result>
void RunCardRead(QObject* context, TCardDevice device, std::function<Result()> work,
                 std::function<Result(const QString&)> failed, std::function<void(const Result&)> done)
{
    const QPointer<QObject> guard(context);
    if (!CardReadDetail::claim(device)) {
        QTimer::singleShot(0, context, [done, failed] { done(failed(DeviceBusyText)); });
        return;
    }
    auto answered = std::make_shared<std::atomic<bool>>(false);
    QTimer::singleShot(CardReadTimeout(), context, [answered, done, failed] {
        if (!answered->exchange(true))
            done(failed(DeviceTimeoutText));
    });
    std::thread([guard, device, work = std::move(work), done, answered] {
        const Result result = work();
        CardReadDetail::release(device);
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) {
            result.Discard();
            return;
        }
        QMetaObject::invokeMethod(
            app,
            [guard, done, answered, result] {
                if (guard && !answered->exchange(true))
                    done(result);
                else
                    result.Discard();
            },
            Qt::QueuedConnection);
    }).detach();
}
