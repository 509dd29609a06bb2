#include "yarvik/qml/NativeCaret.h"

#include <QGuiApplication>
#include <QPainter>
#include <QQuickWindow>
#include <QRasterWindow>
#include <QStyleHints>

#include <algorithm>

// The caret's pixels: a child window of the Qt Quick window, filled with one colour. It takes no
// input and no focus: a click on the caret reaches the field below, and the keyboard stays with
// the field. Of the kind of a tooltip: a platform that does not honour WindowDoesNotAcceptFocus
// (the offscreen one activates every window it shows) still leaves a tooltip inactive; for a child
// window the kind changes nothing else.
class NativeCaretWindow : public QRasterWindow
{
public:
    explicit NativeCaretWindow(QWindow* parent) : QRasterWindow(parent)
    {
        setFlags(Qt::ToolTip | Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus);
    }

    void setFill(const QColor& fill)
    {
        if (fill == m_fill)
            return;
        m_fill = fill;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(QRect(QPoint(), size()), m_fill);
    }

private:
    QColor m_fill;
};

NativeCaret::NativeCaret(QQuickItem* parent) : QQuickItem(parent)
{
    connect(&m_blink, &QTimer::timeout, this, &NativeCaret::blink);
    connect(QGuiApplication::styleHints(), &QStyleHints::cursorFlashTimeChanged, this, &NativeCaret::restartBlink);
}

NativeCaret::~NativeCaret() { attachTo(nullptr); }

void NativeCaret::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    if (m_caretWindow && m_lit)
        m_caretWindow->setFill(m_color);
    emit colorChanged();
}

void NativeCaret::setBackground(const QColor& background)
{
    if (background == m_background)
        return;
    m_background = background;
    if (m_caretWindow && !m_lit)
        m_caretWindow->setFill(m_background);
    emit backgroundChanged();
}

bool NativeCaret::shown() const { return m_caretWindow && m_caretWindow->isVisible(); }

QRect NativeCaret::windowRect() const { return m_caretWindow ? m_caretWindow->geometry() : QRect(); }

void NativeCaret::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange)
        attachTo(value.window);
    else if (change == ItemVisibleHasChanged || change == ItemOpacityHasChanged || change == ItemParentHasChanged)
        follow();
}

void NativeCaret::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // A caret that moves (typing) is shown at once, as a drawn one is.
    restartBlink();
    follow();
}

void NativeCaret::attachTo(QQuickWindow* window)
{
    if (window == m_window)
        return;
    for (const QMetaObject::Connection& connection : std::as_const(m_windowConnections))
        disconnect(connection);
    m_windowConnections.clear();
    delete m_caretWindow.data();
    m_window = window;
    m_blink.stop();
    emit shownChanged();
    if (!window)
        return;
    // Every frame of the scene may have moved the field (layout, scrolling, scale) or covered it
    // (a popup, a tooltip); a frame is drawn for any such change, and the blink draws none.
    m_windowConnections << connect(window, &QQuickWindow::afterAnimating, this, &NativeCaret::follow)
                        << connect(window, &QWindow::activeChanged, this, &NativeCaret::follow)
                        << connect(window, &QWindow::visibilityChanged, this, &NativeCaret::follow);
    follow();
}

void NativeCaret::follow()
{
    const QRectF scene = mapRectToScene(QRectF(0, 0, width(), height()));
    // Whole pixels as the scene's renderer fills an unsmoothed rectangle: those whose centres are inside.
    const int left = qRound(scene.left());
    const int top = qRound(scene.top());
    const QRect place(left, top, std::max(1, qRound(scene.right()) - left), std::max(1, qRound(scene.bottom()) - top));
    const bool wanted = m_window && isVisible() && width() > 0 && height() > 0 && m_window->isVisible() &&
                        m_window->isActive() && m_window->visibility() != QWindow::Minimized &&
                        QRect(QPoint(), m_window->size()).contains(place) && !coveredInScene(scene.center());
    if (!wanted)
    {
        if (m_caretWindow && m_caretWindow->isVisible())
        {
            m_caretWindow->hide();
            m_blink.stop();
            emit shownChanged();
        }
        return;
    }
    if (!m_caretWindow)
        m_caretWindow = new NativeCaretWindow(m_window);
    if (m_caretWindow->geometry() != place)
    {
        m_caretWindow->setGeometry(place);
        emit windowRectChanged();
    }
    if (!m_caretWindow->isVisible())
    {
        m_caretWindow->show();
        restartBlink();
        emit shownChanged();
    }
}

void NativeCaret::restartBlink()
{
    m_lit = true;
    if (m_caretWindow)
        m_caretWindow->setFill(m_color);
    const int period = QGuiApplication::styleHints()->cursorFlashTime() / 2;
    if (period > 0 && shown())
        m_blink.start(period);
    else
        m_blink.stop();
}

void NativeCaret::blink()
{
    m_lit = !m_lit;
    if (m_caretWindow)
        m_caretWindow->setFill(m_lit ? m_color : m_background);
}

bool NativeCaret::coveredInScene(const QPointF& scenePoint) const
{
    // The topmost visible item at the caret's middle, descending as the scene draws (children in
    // their stacking order, later ones above): the caret is uncovered when that is its field.
    const QQuickItem* field = parentItem();
    QQuickItem* item = m_window->contentItem();
    while (item && item != field)
    {
        QList<QQuickItem*> children = item->childItems();
        std::stable_sort(children.begin(), children.end(),
                         [](const QQuickItem* a, const QQuickItem* b) { return a->z() < b->z(); });
        QQuickItem* hit = nullptr;
        for (auto child = children.crbegin(); child != children.crend() && !hit; ++child)
        {
            if ((*child)->isVisible() && (*child)->opacity() > 0 && (*child) != this &&
                (*child)->contains((*child)->mapFromScene(scenePoint)))
                hit = *child;
        }
        if (!hit)
            return true;
        item = hit;
    }
    return item != field;
}
