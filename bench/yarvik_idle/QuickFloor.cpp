// The floor of an idle Qt Quick window: yarvik's size and style (Material, dark) and nothing else,
// or, with --field, one focused text field whose cursor blinks. What yarvik costs at rest or with
// its message field blinking is read beside this program's cost under the same display.
//
//   bench_quick_floor [--field]
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    const bool field = app.arguments().contains(QStringLiteral("--field"));
    QQmlApplicationEngine engine;
    engine.loadData(QByteArrayLiteral(R"(
        import QtQuick
        import QtQuick.Controls
        import QtQuick.Controls.Material
        ApplicationWindow {
            width: 600
            height: 760
            visible: true
            Material.theme: Material.Dark
            property bool field: false
            // Without a window manager the window is not made active on its own: no focus, no blink.
            onFieldChanged: if (field) { requestActivate(); message.forceActiveFocus() }
            TextField {
                id: message
                visible: field
                focus: field
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: 10
                placeholderText: "Message"
            }
        }
    )"));
    if (engine.rootObjects().isEmpty())
        return 1;
    engine.rootObjects().constFirst()->setProperty("field", field);
    return app.exec();
}
