import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtTest
import Yarvik 1.0
import "../views"

// A group of controls drawn through one texture looks as the same controls drawn one by one: at a
// fractional position, enlarged, with a pressed button's shadow reaching out of the group; it
// follows changes at once and passes input through.
Rectangle {
    id: root
    width: 640
    height: 480
    color: Material.backgroundColor

    // The same content twice, side by side: drawn directly (left) and through the texture (right).
    Component {
        id: pairComponent
        Item {
            id: pair
            property real elevation: 2
            property alias cached: cachedGroup
            property alias cachedButton: cachedButton
            property alias direct: directGroup
            property alias directButton: directButton
            x: 20.37
            y: 20.61
            width: 600
            height: 200

            Item {
                id: directGroup
                x: 0
                width: 150
                height: 60
                Button {
                    id: directButton
                    x: 20.5
                    y: 8.25
                    width: 90
                    Material.elevation: pair.elevation
                }
                Rectangle { x: 120.3; y: 10.7; width: 20; height: 30; radius: 7; color: "#00ccff" }
            }
            CachedDrawing {
                id: cachedGroup
                x: 200
                width: 150
                height: 60
                Item {
                    anchors.fill: parent
                    Button {
                        id: cachedButton
                        x: 20.5
                        y: 8.25
                        width: 90
                        Material.elevation: pair.elevation
                    }
                    Rectangle { x: 120.3; y: 10.7; width: 20; height: 30; radius: 7; color: "#00ccff" }
                }
            }
        }
    }

    ViewTestCase {
        name: "CachedDrawing"
        when: windowShown

        // The largest difference of a colour channel between the two copies, over the group and
        // the margins around it (in window pixels, as the window shows them).
        function largestDifference(image, pair, scale) {
            var origin = pair.direct.mapToItem(root, 0, 0)
            var offset = Math.round((pair.cached.mapToItem(root, 0, 0).x - origin.x))
            var left = Math.floor(origin.x - 12 * scale), top = Math.floor(origin.y - 12 * scale)
            var right = Math.ceil(origin.x + (pair.direct.width + 12) * scale)
            var bottom = Math.ceil(origin.y + (pair.direct.height + 20) * scale)
            var most = 0, where = ""
            for (var y = top; y < bottom; ++y) {
                for (var x = left; x < right; ++x) {
                    var a = image.pixel(x, y), b = image.pixel(x + offset, y)
                    var d = Math.max(Math.abs(a.r - b.r), Math.abs(a.g - b.g), Math.abs(a.b - b.b)) * 255
                    if (d > most) {
                        most = d
                        where = x + "," + y + ": " + a + " against " + b
                    }
                }
            }
            return { "most": most, "where": where }
        }

        function test_drawsAsTheContentWould_data() {
            return [
                { tag: "at rest", elevation: 2, scale: 1 },
                { tag: "pressed, the shadow beyond the group", elevation: 8, scale: 1 },
                { tag: "enlarged window", elevation: 2, scale: 1.6 },
            ]
        }

        function test_drawsAsTheContentWould(data) {
            var pair = createTemporaryObject(pairComponent, root, { "elevation": data.elevation,
                                                                     "scale": data.scale,
                                                                     "transformOrigin": Item.TopLeft })
            verify(pair !== null)
            waitForRendering(root)
            verify(GraphicsInfo.api !== GraphicsInfo.Software, "drawn by a renderer that draws layers")
            var image = grabImage(root)
            // The pressed button's shadow is drawn below the group (the window is darker there).
            var face = pair.directButton.background
            var below = face.mapToItem(root, face.width / 2, face.height + (data.elevation > 2 ? 8 : 1))
            verify(!Qt.colorEqual(image.pixel(below.x, below.y), root.color), "the shadow is drawn")
            var difference = largestDifference(image, pair, data.scale)
            // Blending in two steps rounds differently by a level or two, nothing more.
            verify(difference.most <= 3, "differs by " + difference.most + " at " + difference.where)
        }

        function test_followsAChangeInTheNextFrame() {
            var pair = createTemporaryObject(pairComponent, root)
            verify(pair !== null)
            waitForRendering(root)
            pair.directButton.Material.background = "#cc0000"
            pair.cachedButton.Material.background = "#cc0000"
            waitForRendering(root)
            var image = grabImage(root)
            var face = pair.cachedButton.mapToItem(root, pair.cachedButton.width / 2, pair.cachedButton.height / 2)
            verify(Qt.colorEqual(image.pixel(face.x, face.y), "#cc0000"), "shows " + image.pixel(face.x, face.y))
            var difference = largestDifference(image, pair, 1)
            verify(difference.most <= 3, "differs by " + difference.most + " at " + difference.where)
        }

        function test_inputReachesTheContent() {
            var pair = createTemporaryObject(pairComponent, root)
            verify(pair !== null)
            var clicks = createTemporaryObject(signalSpyComponent, root, { "target": pair.cachedButton,
                                                                           "signalName": "clicked" })
            mouseClick(pair.cachedButton)
            compare(clicks.count, 1)
        }

        property Component signalSpyComponent: Component { SignalSpy {} }
    }
}
