// The text cursor blinks while the pilot works and stops (staying shown) once the window has been
// left alone for the time-out; any key, click or wheel turn makes it blink again.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleHints>
#include <QWheelEvent>

#include <functional>
#include <memory>

#include "QtTestSupport.h"
#include "yarvik/qml/CursorBlinkTimeout.h"

// Watches a CursorBlinkTimeout through the application-wide cursorFlashTime of QStyleHints, which
// reads 1000 while the cursor blinks and 0 once it stands still. SetUp writes the 1000 first and
// then builds a fresh object with a short time-out; the tests let it run out, send events to a
// plain QObject or destroy the object, and read the flash time again. The style hints outlive each
// test, so the value has to be set anew every time.
YARVIK_TEST_APP_ENVIRONMENT;

namespace
{
constexpr int TimeoutMs = 150;

int flashTime() { return QGuiApplication::styleHints()->cursorFlashTime(); }

class CursorBlinkTimeoutTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ensureApp(); }
    void SetUp() override
    {
        QGuiApplication::styleHints()->setCursorFlashTime(1000);
        timeout = std::make_unique<CursorBlinkTimeout>(TimeoutMs);
    }

    // Never handed to the timeout object, so input sent here is noticed only if the whole
    // application is watched.
    QObject target;
    std::unique_ptr<CursorBlinkTimeout> timeout;
};
}  // namespace

TEST_F(CursorBlinkTimeoutTest, InputRestartsTheBlinkAndIdleStopsIt)
{
    EXPECT_EQ(flashTime(), 1000);
    ASSERT_TRUE(waitUntil([] { return flashTime() == 0; })) << "the blink stops after the time-out";

    const QPointF point(5, 5);
    const std::function<void()> inputs[] = {
        [&] {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
            QCoreApplication::sendEvent(&target, &key);
        },
        [&] {
            QMouseEvent press(QEvent::MouseButtonPress, point, point, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&target, &press);
        },
        [&] {
            QWheelEvent wheel(point, point, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                              false);
            QCoreApplication::sendEvent(&target, &wheel);
        },
    };
    for (size_t i = 0; i < std::size(inputs); ++i)
    {
        inputs[i]();
        // sendEvent delivers synchronously and no event loop runs in between, so the blink has to
        // return during the delivery itself.
        EXPECT_EQ(flashTime(), 1000) << "input " << i << " brings the style's blink back at once";
        EXPECT_TRUE(timeout->blinking());
        // Without this wait the next input would find the blink still running and prove nothing.
        ASSERT_TRUE(waitUntil([] { return flashTime() == 0; })) << "and it stops again, input " << i;
    }
}

TEST_F(CursorBlinkTimeoutTest, EventsThatAreNoInputLeaveTheCursorStill)
{
    ASSERT_TRUE(waitUntil([] { return flashTime() == 0; }));
    QEvent update(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(&target, &update);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &release);
    EXPECT_EQ(flashTime(), 0);
}

TEST_F(CursorBlinkTimeoutTest, EndingGivesTheStyleItsBlinkBack)
{
    ASSERT_TRUE(waitUntil([] { return flashTime() == 0; }));
    // The blink is stopped at this point, so the 1000 read below can only come from the
    // destructor.
    timeout.reset();
    EXPECT_EQ(flashTime(), 1000);
}
