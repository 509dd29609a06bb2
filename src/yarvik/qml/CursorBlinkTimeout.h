#pragma once
// Stops the text cursor blinking some seconds after the pilot's last input, as desktop environments
// do: every blink repaints the whole window, so an idle window with a focused text field would
// repaint twice a second for ever. The cursor stays shown; the next key, click or wheel turn makes
// it blink again.
//
// Beside NativeCaret: that caret blinks without a frame of the scene, but only the main screen's
// message field draws its caret so; every other text field (the popups', Auto UNICOM's) blinks inside
// the scene, and this timeout is what keeps them, and the main field when its caret window is hidden
// (covered, or a platform without one), from repainting the window for ever.

#include <QObject>
#include <QTimer>

class CursorBlinkTimeout : public QObject
{
    Q_OBJECT
public:
    static constexpr int DefaultTimeoutMs = 10000;

    // Watches the application's input; the blink period is the style's at construction.
    explicit CursorBlinkTimeout(int timeoutMs = DefaultTimeoutMs, QObject* parent = nullptr);
    ~CursorBlinkTimeout() override;

    bool blinking() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void stopBlinking();

    int m_flashTimeMs;
    QTimer m_timeout;
};
