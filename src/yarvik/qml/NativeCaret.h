#pragma once
// A text field's caret drawn in a small native window of its own, placed over the field. Qt Quick
// redraws the whole window for any change in it, so a caret blinking inside the scene costs a full
// frame twice a second; this caret blinks by repainting its own few pixels, and the scene draws
// nothing. Used as a text field's cursor delegate: the field sets its position and height, the
// style's binding its visibility; the item itself draws nothing in the scene.
//
// The caret window is shown only while the caret would be seen: the item visible, the window
// active and not minimised, and nothing of the scene (a popup, a tooltip, an overlay) drawn over
// the caret's place. Blinking repaints the window in the caret's colour or the field's background
// colour; it is never hidden and shown per blink, since that exposes the scene below it and makes
// Qt Quick draw a frame. The blink follows the style hints' flash time (0: steadily shown), which
// CursorBlinkTimeout sets to 0 ten seconds after the last input: with it the caret window, too,
// stops repainting; without this caret the blink's ten seconds would cost a frame a blink.
//
// Covered, for a QML author: the topmost visible item at the caret's middle, found as the scene
// draws (children in stacking order, later above), is not the field. Any visible item of opacity
// above 0 whose area holds that point counts, even one that draws nothing: an input-only item filling the window
// (a MouseArea or a transparent Item over everything) hides the caret for good; give such an item
// `visible: false` while it is not needed, or keep it out of the field's place.

#include <QColor>
#include <QPointer>
#include <QQuickItem>
#include <QTimer>

class NativeCaretWindow;

class NativeCaret : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    // What is drawn in the caret's place while it blinks off: the colour behind the field's text.
    Q_PROPERTY(QColor background READ background WRITE setBackground NOTIFY backgroundChanged)
    // Whether the caret window is shown now (for tests and diagnostics).
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
    // Its place in the window, in the window's device-independent pixels.
    Q_PROPERTY(QRect windowRect READ windowRect NOTIFY windowRectChanged)

public:
    explicit NativeCaret(QQuickItem* parent = nullptr);
    ~NativeCaret() override;

    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    QColor background() const { return m_background; }
    void setBackground(const QColor& background);
    bool shown() const;
    QRect windowRect() const;

signals:
    void colorChanged();
    void backgroundChanged();
    void shownChanged();
    void windowRectChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    void attachTo(QQuickWindow* window);
    // Places, shows or hides the caret window as the scene now stands.
    void follow();
    void restartBlink();
    void blink();
    bool coveredInScene(const QPointF& scenePoint) const;

    QColor m_color{Qt::white};
    QColor m_background{Qt::black};
    QPointer<QQuickWindow> m_window;
    // A child of the Qt Quick window, which deletes it if it goes first.
    QPointer<NativeCaretWindow> m_caretWindow;
    QList<QMetaObject::Connection> m_windowConnections;
    QTimer m_blink;
    bool m_lit = true;
};
