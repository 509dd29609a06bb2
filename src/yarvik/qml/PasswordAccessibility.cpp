#include "yarvik/qml/PasswordAccessibility.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

namespace
{
class PasswordFieldAccessible : public QAccessibleObject
{
public:
    explicit PasswordFieldAccessible(QQuickItem* item) : QAccessibleObject(item), m_item(item) {}

    QWindow* window() const override { return m_item ? m_item->window() : nullptr; }
    QAccessibleInterface* parent() const override
    {
        if (!m_item)
            return nullptr;
        // The visual parent comes first, and an item without one hangs directly under its window,
        // so the field stays connected to the accessibility tree.
        if (QQuickItem* parentItem = m_item->parentItem())
            return QAccessible::queryAccessibleInterface(parentItem);
        return m_item->window() ? QAccessible::queryAccessibleInterface(m_item->window()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessible::Role role() const override { return QAccessible::EditableText; }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.editable = true;
        state.passwordEdit = true;
        state.focusable = true;
        // A destroyed item reports as invisible, and neither focused nor disabled.
        state.invisible = !m_item || !m_item->isVisible();
        state.focused = m_item && m_item->hasActiveFocus();
        state.disabled = m_item && !m_item->isEnabled();
        return state;
    }

    QRect rect() const override
    {
        if (!m_item || !m_item->window())
            return {};
        // Screen readers expect screen coordinates, so the item's rectangle goes from item to
        // scene and then from window to screen.
        const QRectF scene = m_item->mapRectToScene(QRectF(0, 0, m_item->width(), m_item->height()));
        return QRect(m_item->window()->mapToGlobal(scene.topLeft().toPoint()), scene.size().toSize());
    }

    QString text(QAccessible::Text kind) const override
    {
        if (!m_item)
            return {};
        if (kind == QAccessible::Name)
        {
            // Read by property name, so an input without a placeholder yields an empty string and
            // gets the fixed name.
            const QString placeholder = m_item->property("placeholderText").toString();
            return placeholder.isEmpty() ? QStringLiteral("Password") : placeholder;
        }
        // The value and any other text: never the password.
        return {};
    }

private:
    QPointer<QQuickItem> m_item;
};

QAccessibleInterface* passwordFieldFactory(const QString&, QObject* object)
{
    auto* item = qobject_cast<QQuickItem*>(object);
    // The class is matched by name, which also accepts types derived from it, such as the Controls
    // text field.
    if (!item || !object->inherits("QQuickTextInput"))
        return nullptr;
    // 0 is the normal echo mode; every other one hides the text on screen.
    if (object->property("echoMode").toInt() == 0)
        return nullptr;
    return new PasswordFieldAccessible(item);
}
}

void installPasswordAccessibility()
{
    // Installing a factory that is already registered does nothing, so it is removed first; a
    // repeated call then moves it to the end of the list again.
    QAccessible::removeFactory(&passwordFieldFactory);
    QAccessible::installFactory(&passwordFieldFactory);
}
