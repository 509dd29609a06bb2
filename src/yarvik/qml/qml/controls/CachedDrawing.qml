import QtQuick
import QtQuick.Window

// Shows its content through one texture, redrawn only when something in the content changes. The
// window is redrawn whole for any change anywhere (the message field's blinking cursor twice a
// second): a row of raised controls drawn item by item costs a shadow texture and a text draw per
// control each time, drawn as one texture it costs one draw.
//
// The content is laid out by this item's size, as if it stood in its place. The texture reaches
// beyond the content by the margins, where the controls' shadows fall (a pressed button's reaches
// about 14 pixels down, 9 sideways, 6 up), and lies on whole device pixels with the content drawn
// into it at the content's own fractional position: the pixels are those the content would draw
// itself, but for text smoothed for the screen's subpixels, whose edges may differ by a few levels.
// Input reaches the content as before.
Item {
    id: cache

    // The drawn items; they are children of an item filling this one.
    default property alias content: holder.data
    property real margin: 10
    property real bottomMargin: 16

    implicitWidth: holder.children.length > 0 ? holder.children[0].implicitWidth : 0
    implicitHeight: holder.children.length > 0 ? holder.children[0].implicitHeight : 0

    // Where this item lies in the window, and how large a unit is there: read through every
    // ancestor's geometry so that any move or scaling above places the texture again.
    readonly property rect _onWindow: {
        for (var item = cache; item; item = item.parent) {
            void item.x; void item.y; void item.width; void item.height; void item.scale
        }
        var topLeft = cache.mapToItem(null, 0, 0)
        var unit = cache.mapToItem(null, 1, 1)
        return Qt.rect(topLeft.x, topLeft.y, unit.x - topLeft.x, unit.y - topLeft.y)
    }
    readonly property real _dpr: Screen.devicePixelRatio > 0 ? Screen.devicePixelRatio : 1
    // The texture's edges in device pixels of the window, whole pixels around content and margins.
    readonly property real _devX: _onWindow.x * _dpr
    readonly property real _devY: _onWindow.y * _dpr
    readonly property real _unitX: _onWindow.width * _dpr
    readonly property real _unitY: _onWindow.height * _dpr
    readonly property int _left: Math.floor(_devX - margin * _unitX)
    readonly property int _top: Math.floor(_devY - margin * _unitY)
    readonly property int _right: Math.ceil(_devX + (width + margin) * _unitX)
    readonly property int _bottom: Math.ceil(_devY + (height + bottomMargin) * _unitY)

    Item {
        id: holder
        anchors.fill: parent
    }

    ShaderEffectSource {
        objectName: "cachedDrawingTexture"
        x: (cache._left - cache._devX) / cache._unitX
        y: (cache._top - cache._devY) / cache._unitY
        width: (cache._right - cache._left) / cache._unitX
        height: (cache._bottom - cache._top) / cache._unitY
        sourceItem: holder
        hideSource: true
        sourceRect: Qt.rect(x, y, width, height)
        // One texel a device pixel, taken as it is.
        textureSize: Qt.size(cache._right - cache._left, cache._bottom - cache._top)  // qmllint disable type
        smooth: false
    }
}
