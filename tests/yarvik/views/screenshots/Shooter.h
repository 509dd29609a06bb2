#pragma once
// Saves pictures of windows for the screenshot tour: one PNG per view into the output folder.

#include <QDir>
#include <QImage>
#include <QObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>

class Shooter : public QObject
{
    Q_OBJECT
public:
    explicit Shooter(const QString& folder) : m_folder(folder) {}

    // Renders the window as it is now and saves it as <name>.png; false when it could not be saved.
    Q_INVOKABLE bool grab(QQuickWindow* window, const QString& name);
    // Saves the whole screen as <name>.png, so windows are seen where they stand; on a platform
    // without a screen to grab (offscreen) it saves nothing and returns false without counting it.
    Q_INVOKABLE bool grabScreen(const QString& name);
    // The item named objectName under root (the main window's content), or null.
    Q_INVOKABLE QObject* find(QObject* root, const QString& objectName) const;
    // Closes every popup of the window, so the next picture shows only what the tour opens next.
    Q_INVOKABLE void closePopups(QQuickWindow* window);
    // Moves the mouse over the middle of item (hover only, no button), or off every item of the
    // window when item is null, so hints that follow the mouse show in the next picture.
    Q_INVOKABLE void hover(QQuickWindow* window, QQuickItem* item);
    // Ends the tour with the number of pictures that failed as the exit status.
    Q_INVOKABLE void finish();

private:
    bool save(const QImage& image, const QString& name);

    QString m_folder;
    int m_failures = 0;
};
