#pragma once
// Helpers of the user interface's tests: one application object for the whole test program and
// waiting for a condition with a deadline while the event loop runs.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QThread>

#include <functional>

inline QGuiApplication*& testApp()
{
    static QGuiApplication* app = nullptr;
    return app;
}

inline QGuiApplication* ensureApp()
{
    static int argc = 1;
    static char name[] = "yarvik_test";
    static char* argv[] = {name, nullptr};
    if (!testApp())
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("QT_DISABLE_AUDIO_PREPARE", "1");
        testApp() = new QGuiApplication(argc, argv);
    }
    return testApp();
}

// Deletes the application object after the last test: Qt's threads (audio, sample cache) end
// with it, so the program can exit.
class AppEnvironment : public ::testing::Environment
{
public:
    void TearDown() override
    {
        delete testApp();
        testApp() = nullptr;
    }
};

// Include in exactly one file of a test program.
#define YARVIK_TEST_APP_ENVIRONMENT \
    static ::testing::Environment* const yarvikAppEnvironment = ::testing::AddGlobalTestEnvironment(new AppEnvironment)

// Runs the event loop until pred() holds or the deadline passes; returns pred().
inline bool waitUntil(const std::function<bool()>& pred, int timeoutMs = 5000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!pred())
    {
        if (deadline.hasExpired())
            return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}
