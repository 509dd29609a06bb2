import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtTest
import "../views"

// The style's raised controls draw their shadow into a layer: padded only as far as the shadow
// reaches, and never so little that the shadow is cut.
Rectangle {
    id: root
    width: 400
    height: 300
    color: Material.backgroundColor

    Component {
        id: buttonComponent
        Button {
            property int elevation: 2
            x: 160
            y: 126
            text: "KIV"
            Material.elevation: elevation
        }
    }

    ViewTestCase {
        name: "StyleShadows"

        // The effect the button's background is drawn through: a sibling of the background.
        function effectOf(button) {
            for (var i = 0; i < button.children.length; ++i) {
                if (button.children[i]._reach !== undefined)
                    return button.children[i]
            }
            return null
        }

        function isBackground(colour) {
            return Qt.colorEqual(colour, root.color)
        }

        function test_shadowLayerHoldsTheWholeShadowAndLittleMore_data() {
            return [
                { tag: "raised button", elevation: 2, mostReach: 16 },
                { tag: "pressed button", elevation: 8, mostReach: 40 },
                { tag: "popup", elevation: 24, mostReach: 100 },
            ]
        }

        function test_shadowLayerHoldsTheWholeShadowAndLittleMore(data) {
            var button = createTemporaryObject(buttonComponent, root, { "elevation": data.elevation })
            verify(button !== null)
            var effect = effectOf(button)
            verify(effect !== null, "the style's effect is the fitted one")
            compare(effect.elevation, data.elevation)
            waitForRendering(root)

            var background = button.background
            var padded = effect.children[0]
            var layer = padded.mapToItem(root, 0, 0, padded.width, padded.height)
            var face = background.mapToItem(root, 0, 0, background.width, background.height)
            verify(layer.x < face.x && layer.y < face.y, "the layer is larger than the face")
            verify(face.x - layer.x <= data.mostReach, "padded by " + (face.x - layer.x) + " px")

            var image = grabImage(root)
            verify(GraphicsInfo.api !== GraphicsInfo.Software, "drawn by a renderer that draws shader effects")
            // The shadow is drawn: below the face the window is darker.
            verify(!isBackground(image.pixel(face.x + face.width / 2, face.y + face.height + 1)))
            // ... and fades out inside the layer: its outermost pixels are the window's own.
            var left = Math.round(layer.x), top = Math.round(layer.y)
            var right = Math.round(layer.x + layer.width) - 1, bottom = Math.round(layer.y + layer.height) - 1
            for (var x = left; x <= right; ++x) {
                verify(isBackground(image.pixel(x, top)), "top edge at " + x)
                verify(isBackground(image.pixel(x, bottom)), "bottom edge at " + x + ": " + image.pixel(x, bottom))
            }
            for (var y = top; y <= bottom; ++y) {
                verify(isBackground(image.pixel(left, y)), "left edge at " + y)
                verify(isBackground(image.pixel(right, y)), "right edge at " + y)
            }
        }
    }
}
